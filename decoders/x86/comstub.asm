; comstub: the stub of a self-extracting DOS .COM (incpack --com). The packed program is
;
;   [head] [tail] [format 2 data]
;
; DOS loads it at cs:0100 with cs = ds = es = ss. The head saves every register and the flags,
; sets up the probability table at the top of the segment, moves the tail and the data up out
; of the way of the image and jumps to the tail. The tail decodes the data to cs:0100, puts
; back the registers and the flags as DOS gave them and jumps to 0100: the program starts as if
; DOS had started it (ax, bx, cx, dx, si, di, bp, sp, the flags and the segment registers are
; what DOS gave; cs:0000-00FF, the PSP, is never written; IF is never changed).
;
; The image is decoded from its last byte down to its first: the data is that of the image
; reversed (incpack packs it so), and the direction flag stays set from the move to the end.
; Running down, a match copies from the bytes above the output ([bp+di], bp the distance).
;
; The segment, from the top down:
;   FE00-FFFF  the stack: DOS's word 0 at FFFE, the 18 bytes of saved registers below it, the
;              stub's own below them (the number code's recursion: at most 68 bytes), the rest
;              for interrupts
;   FB7C-FDFF  the table: the literal tree's 255 probabilities at FC02-FDFE (node n at FC00 +
;              2n, so that the node in al with ah = 7Eh gives its address as 2 * ax), the match
;              flag after a literal at FC00 and its repeat flag below it, the two number codes'
;              arrays, the match flag after a match at the bottom
;   FB7A-FB7B  the word kept at 0, below the match flag after a match
;   FB79       not used
;   FB77-FB78  the gap: the two bytes after the file's end, which the decoder may read (and
;              change) past the data
;   ..FB76     the data, ending right below the gap, and the tail right below the data
;   0100..     the image, as it is decoded
; The image must not reach the tail: 0100 + max(image, head) + tail + data + gap <= FB79. The
; move copies down from the gap's last byte to just above the image's last byte, so that it ends
; with di there: first the gap, the data and the tail, then whatever lies below them (the source
; may run below 0000 and on from FFFF: it is only read), which fills the room between the image
; and the tail. An image shorter than the head is packed with zeros after it up to the head's
; length, so that the move never reaches the head it runs in. The program needs the 64 KB
; segment (DOS gives a .COM all free memory).
;
; The tail runs wherever the data's size puts it: it holds no address of its own. incpack
; fills in six fields: in the head SRCEND (the gap's last byte before the move), DATA (the
; data's first byte after it), COUNT (the bytes the move copies: DSTEND less the image's last
; byte) and the jump to the tail's entry; in
; the tail the shift R - 1 and its jump to 0100. The data is format 2's with its first byte,
; R - 1, written as 1: the shift holds R - 1, and the 1 reads as a data byte with no bits left.
; The info section after the tail (not part of the program) tells where the fields are and the
; layout's numbers; the build turns it into a C++ header.
;
; The decoder is format 2's (see incdecode2_16.asm for the model), written for this case: every
; address is fixed, so the table needs no base register.
;   ax  the literal's node (al, with ah = 7Eh) or the number being decoded, the match's length
;   bx  the data byte whose bits are being read: the byte itself is shifted out bit by bit, with
;       a 1 above its unread bits, so that it reads 0 after its last bit
;   cx  the code register; bp  the last distance
;   dx  range; si  the probability's address; di  the output, running down
; The bit routine: renormalise (range doubled and a data bit shifted into the code while range
; < 0x8000), split = range * p >> 16, code < split is a 1 (range = split), else a 0 (code and
; range less split). The update p -= s + bit with s the arithmetic shift by R of the 17-bit
; value bit:p (rcr brings the bit in, sar by R - 1 does the rest); its borrow is the bit, which
; the routine returns in CF. It moves si down by one word (lodsw, the direction flag set), so
; the number codes' interleaved stop and value bits, and the repeat flag after the match flag,
; need no address arithmetic. After a match the match flag's next word is kept at 0: read as the
; "repeat flag" it always decodes 0 and never moves, so both match flags share one piece of
; code. A number is v = 1 for a stop bit of 1, else 2 * (the number that follows) + the value
; bit: the recursion reads the bits least significant first and builds v on the way back, from
; ax = 0 and the stop bit's 1.
;
; 80186 instructions (pusha, popa, imul by an immediate, shifts by an immediate).
;
; Where the bytes go: the head 32 (the registers and flags 2, the table and the word at 0 14,
; the move, which also sets the output pointer, 8, the data pointer 3, the coder 2, the jump 3),
; the tail 120 (the literal 17, the
; match and repeat flags 10, the distance 10, the length and the copy 12, after a match 5, the
; end 5, the number's code 18, the bit routine 43).

bits 16
cpu 186

LIT     equ 0xFC00              ; the literal tree: node n at LIT + 2n
TOP     equ LIT + 0x1FE         ; the table's top word, node 255
FLAG1   equ LIT                 ; the match flag after a literal; its repeat flag at FLAG1 - 2
DIST    equ FLAG1 - 4           ; the distance's code: 16 pairs of a stop and a value bit
LEN     equ DIST - 0x40         ; the length's code, the same
FLAG0   equ LEN - 0x40          ; the match flag after a match, the table's bottom word
ZERO    equ FLAG0 - 2           ; the word kept at 0, below it
NWORDS  equ (TOP - FLAG0) / 2 + 1
DSTEND  equ ZERO - 2            ; where the move puts the gap's last byte
GAP     equ 2                   ; bytes the decoder may read past the data

section head start=0 vstart=0x100 align=1
comstub_head:
    pusha
    pushf
    std
    mov di, TOP
    mov ax, 0x6800
    mov cx, NWORDS
    rep stosw                   ; every probability 0x6800, from the top down; di = ZERO
    xchg ax, cx                 ; ax = 0, cx = 0x6800
    stosw                       ; the word kept at 0; di = DSTEND
.srcend:
    mov si, 0                   ; the file's last byte plus the gap
.count:
    mov cx, 0                   ; DSTEND less the image's last byte
    rep movsb                   ; backwards: the source lies below its destination; di ends at
                                ; the image's last byte
.data:
    mov bx, 0                   ; the data's first byte, 1: no bits in hand
    cwd
    inc dx                      ; range = 1: the first decision reads 15 bits; code (cx) = 0
    db 0xE9                     ; jmp to the tail's entry, aftermatch
.jmptail:
    dw 0
comstub_head_end:

section tail follows=head vstart=0 align=1
comstub_tail:
literal:
    mov ax, (LIT / 512) * 256 + 1
.tree:
    imul si, ax, 2
    call bit
    adc al, al
    jnc .tree                   ; the 1 above the byte leaves al after 8 bits
    stosb
    mov si, FLAG1
matchflag:
    call bit
    jnc literal
    call bit                    ; the repeat flag (after a match: the word at 0)
    jc length
    mov si, DIST
    call number
    dec ax                      ; the distance
    jz theend                   ; v = 1: the end
    xchg ax, bp
length:
    mov si, LEN
    call number
    lea si, [bp+di]             ; the source, above the output
.copy:
    movsb                       ; byte by byte: a short distance repeats new bytes
    dec ax
    jnz .copy
aftermatch:
    mov si, FLAG0
    jmp matchflag
theend:
    popf
    popa
    db 0xE9                     ; jmp 0100
.jmp100:
    dw 0

number:                         ; ax = the number whose code is at si
    xor ax, ax
.rec:
    call bit                    ; the stop bit
    jc .base
    call bit                    ; a value bit
    pushf
    call .rec                   ; ax = the number that follows
    popf
.base:
    adc ax, ax                  ; 2 * ax + the value bit, or 0 + the stop bit's 1
    ret

refill:
    add dx, dx
    shr byte [bx], 1            ; CF = the next bit; 0 left: that was the 1 above them
    jnz .have
    inc bx
    rcr byte [bx], 1            ; CF = bit 0, the 1 (CF) above the other 7
.have:
    rcl cx, 1                   ; code = code * 2 + bit
bit:                            ; CF = the bit of the probability at [si]; si -= 2
    test dx, dx
    jns refill
    push ax
    xchg ax, dx
    push ax                     ; range
    mul word [si]               ; dx = split
    cmp cx, dx                  ; CF = the bit
    lodsw
    rcr ax, 1
.shift:
    sar ax, 3                   ; R - 1: s
    cmp cx, dx                  ; CF = the bit again
    sbb [si+2], ax              ; p - s - bit; CF = the bit
    pop ax                      ; range
    jb .one
    sub cx, dx
    sub ax, dx
    xchg ax, dx                 ; range less split
.one:
    pop ax
    ret
comstub_tail_end:

; What incpack needs to know, in words: the head's and the tail's lengths; the offsets of the
; head's fields SRCEND, DATA, COUNT and its jump's displacement; the tail's entry, the offsets of
; its fields R - 1 and its jump's displacement; GAP and DSTEND.
section info follows=tail vstart=0 align=1
    dw comstub_head_end - comstub_head, comstub_tail_end - comstub_tail
    dw comstub_head.srcend + 1 - comstub_head, comstub_head.data + 1 - comstub_head
    dw comstub_head.count + 1 - comstub_head, comstub_head.jmptail - comstub_head
    dw aftermatch - comstub_tail, bit.shift + 2 - comstub_tail, theend.jmp100 - comstub_tail
    dw GAP, DSTEND
