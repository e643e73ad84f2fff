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
; The segment, from the top down:
;   FE00-FFFF  the stack: DOS's word 0 at FFFE, the 18 bytes of saved registers below it, the
;              stub's own 8 bytes below them, the rest for interrupts
;   FB78-FDFF  the table: the literal tree's 255 probabilities at FC02-FDFF (node n at FC00 + 2n,
;              so that the node in al with ah = 7Eh gives its address as 2 * ax), the match
;              flags, the repeat flag and the two gamma codes' arrays below it
;   FB77       not used
;   FB75-FB76  the gap: the two bytes after the file's end, which the decoder may read (and
;              change) past the data
;   ..FB74     the data, ending right below the gap, and the tail right below the data
;   0100..     the image, as it is decoded
; The image must not reach the tail: 0100 + max(image, head) + tail + data + gap <= FB77. The
; move copies 32 KB down from the gap's last byte (more than the tail and the data: whatever lies
; below them is copied too and later overwritten), so tail + data + gap <= 32768 as well. The
; program needs the 64 KB segment (DOS gives a .COM all free memory).
;
; The tail runs wherever the data's size puts it: it holds no address of its own. incpack
; fills in five fields: in the head SRCEND (the gap's last byte before the move), DATA (the
; data's first byte, R, after it) and the jump to the tail's entry; in the tail the shift R - 1
; and its jump to 0100. The info section after the tail (not part of the program) tells where
; they are and the layout's numbers; the build turns it into a C++ header.
;
; The decoder is format 2's (see incdecode2_16.asm for the model), written for this case: every
; address is fixed, so the table needs no base register.
;   ax  the literal's node (al, with ah = 7Eh) or the gamma code's value, the match's length
;   bx  the data byte whose bits are being read: the byte itself is shifted out bit by bit, with
;       a 1 above its unread bits, so that it reads 0 after its last bit
;   cx  the code register (0 after the move); bp  the last distance
;   dx  range; si  the probability's address; di  the output
; The bit routine: renormalise (range doubled and a data bit shifted into the code while range
; < 0x8000), split = range * p >> 16, code < split is a 1 (range = split), else a 0 (code and
; range less split). The update p -= s + bit with s the arithmetic shift by R of the 17-bit
; value bit:p (rcr brings the bit in, sar by R - 1 does the rest); its borrow is the bit, which
; the routine returns in CF. It moves si on by one word, so the gamma codes' interleaved
; continue and value bits, and the repeat flag after the match flag, need no address
; arithmetic. After a match the match flag's next word is kept at 0: read as the "repeat flag"
; it always decodes 0 and never moves, so both match flags share one piece of code.
;
; 80186 instructions (pusha, popa, imul by an immediate, shifts by an immediate).
;
; Where the bytes go: the head 38 (the registers and flags 2, the table and its word at 0 14, the
; move 8 with std and cld, the data pointer 6, the output and the coder 5, the jump 3), the tail
; 120 (the literal 17, the match and repeat flags 10, the distance 10, the length and the copy
; 14, after a match 5, the end 5, the gamma code 15, the bit routine 44).

bits 16
cpu 186

LIT     equ 0xFC00              ; the literal tree: node n at LIT + 2n
TABTOP  equ LIT + 0x1FE         ; the table's last word
TAB     equ LIT - 136           ; its first word
FLAG0   equ TAB                 ; the match flag after a match; TAB + 2 is the word kept at 0
FLAG1   equ TAB + 4             ; the match flag after a literal; its repeat flag at TAB + 6
DIST    equ TAB + 8             ; the distance's gamma: 16 pairs of a continue and a value bit
LEN     equ TAB + 0x48          ; the length's gamma, the same
NWORDS  equ (TABTOP - TAB) / 2 + 1
DSTEND  equ TAB - 2             ; where the move puts the byte at SRCEND
GAP     equ 2                   ; bytes the decoder may read past the data
MOVE    equ 0x8000              ; bytes the move copies

section head start=0 vstart=0x100 align=1
comstub_head:
    pusha
    pushf
    std
    mov di, TABTOP
    mov cx, NWORDS
    mov ax, 0x8000
    rep stosw                   ; every probability 0x8000, from the top down; di = DSTEND
    mov [di + FLAG0 + 2 - DSTEND], cx   ; the word after FLAG0: 0
.srcend:
    mov si, 0                   ; the file's last byte plus the gap
    xchg ax, cx                 ; cx = MOVE, ax = 0
    rep movsb                   ; backwards: the source lies below its destination
    cld
.data:
    mov bx, 0                   ; R, the data's first byte
    shr byte [bx], 2            ; R (4 or 5) becomes 1: no bits in hand
    mov di, 0x100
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
    call gamma
    dec ax                      ; the distance
    jz theend                   ; v = 1: the end
    xchg ax, bp
length:
    mov si, LEN
    call gamma
    mov si, di
    sub si, bp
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

gamma:                          ; ax = v: while a continue bit is 1, v = 2v + a value bit
    mov ax, 1
.loop:
    call bit
    jnc bit.ret                 ; the bit routine's ret returns from here too
    call bit
    adc ax, ax
    jmp .loop

refill:
    add dx, dx
    shr byte [bx], 1            ; CF = the next bit; 0 left: that was the 1 above them
    jnz .have
    inc bx
    rcr byte [bx], 1            ; CF = bit 0, the 1 (CF) above the other 7
.have:
    rcl cx, 1                   ; code = code * 2 + bit
bit:                            ; CF = the bit of the probability at [si]; si += 2
    test dx, dx
    jns refill
    push ax
    push dx
    mov ax, [si]
    mul dx                      ; dx = split
    cmp cx, dx                  ; CF = the bit
    lodsw
    rcr ax, 1
.shift:
    sar ax, 3                   ; R - 1: s
    cmp cx, dx                  ; CF = the bit again
    sbb [si-2], ax              ; p - s - bit; CF = the bit
    pop ax
    jb .one
    sub cx, dx
    sub ax, dx
    xchg ax, dx                 ; range less split
.one:
    pop ax
.ret:
    ret
comstub_tail_end:

; What incpack needs to know, in words: the head's and the tail's lengths; the offsets of the
; head's fields SRCEND, DATA and its jump's displacement; the tail's entry, the offsets of its
; fields R - 1 and its jump's displacement; GAP, DSTEND and MOVE.
section info follows=tail vstart=0 align=1
    dw comstub_head_end - comstub_head, comstub_tail_end - comstub_tail
    dw comstub_head.srcend + 1 - comstub_head, comstub_head.data + 1 - comstub_head
    dw comstub_head.jmptail - comstub_head
    dw aftermatch - comstub_tail, bit.shift + 2 - comstub_tail, theend.jmp100 - comstub_tail
    dw GAP, DSTEND, MOVE
