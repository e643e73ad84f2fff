; incdecode2_16: the small x86 decoder of format 2 data for 16-bit real mode (80186), for a
; .COM or any real-mode program.
;
;   in:    ds:si = the data: the label the format 2 file was included behind (R, then the code)
;          es:di = the destination, room for every decoded byte (within es: di + size <= 65536)
;          ds:bx = a table of 646 bytes of writable memory (set up here; its old content does
;                  not matter)
;          DF = 0
;   out:   es:di = one past the last decoded byte (the size is di - the destination)
;   kept:  bx, sp, the segment registers (ss need not equal ds: the stack is only pushed to)
;   lost:  ax, cx, dx, si, bp, the flags
;   stack: 10 bytes below the return address
;
; Outputs of at most 65535 bytes: distances below 65535 and lengths up to 65535, whose gamma
; codes take at most 15 value bits. The data is only read, up to 2 bytes past its end. It
; trusts its input and checks nothing. 80186 instructions (one imul by an immediate), no
; absolute address. The size is measured by the build from the labels incdecode2_16 and
; incdecode2_16_end.
;
; The table, in words from bx: [bx] the coder's code register; [bx + 2n] the literal tree's
; node n (1..255); then the match flag after a match (FLAG0) and after a literal (FLAG1, its
; repeat flag right behind it), and the two gamma codes (DIST, LEN), each 16 pairs of a
; continue and a value probability.
;
; Registers: bp = range, cl = R - 1, ch = the bits of the current data byte not read yet above
; a 1 that marks their end (ch = 0 or 1: none left), ds:dx = the next data byte, si = the
; probability's offset in the table, es:di = output; the last distance is on the stack.
;
; The bit routine: renormalise (range doubled and a data bit shifted into the code while range
; < 0x8000), split = range * p >> 16, code < split is a 1 (range = split), else a 0 (code and
; range less split). The update, p -= p >> R on a 0 and p += (0xFFFF - p) >> R on a 1, is one
; step: p -= s + bit, s the arithmetic shift by R of the 17-bit value bit:p (rcr brings the bit
; in, sar by R - 1 does the rest); the borrow of that subtraction is the bit, which the routine
; returns in CF. It moves si on by one word (lodsw: the word it reads, at ds:si, is dropped and
; ax restored), so the gamma codes' interleaved continue and value bits, and the repeat flag
; after FLAG1, need no index arithmetic.

; Included in another program, it gives that program's bits and section back at its end (saved
; from the standard macros __?BITS?__ and __?SECT?__) and sets no cpu level of its own
; (assembled with -DCHECKCPU, as the build does, it holds itself to cpu 186).
%xdefine incdecode2_16_section __?SECT?__
%assign incdecode2_16_bits __?BITS?__
bits 16
%ifdef CHECKCPU
cpu 186                         ; the build holds the routine to the 80186
%endif
global incdecode2_16
global incdecode2_16_end
section .text

NWORDS equ 323                  ; the code register and 322 probabilities
FLAG0  equ 512
FLAG1  equ 514                  ; the repeat flag at FLAG1 + 2
DIST   equ 518
LEN    equ 582

incdecode2_16:
    lodsb                       ; R
    cbw
    dec ax
    xchg ax, cx                 ; cl = R - 1, ch = 0: no bits in hand
    mov dx, si                  ; the code's first byte
    mov si, NWORDS*2
.fill:
    dec si
    dec si
    mov word [bx+si], 0x8000
    jnz .fill
    xchg ax, si                 ; ax = 0
    push ax                     ; the last distance (none yet)
    inc ax
    mov bp, ax                  ; range = 1; the code, 0x8000, is shifted out by the first 15 bits

.aftermatch:
    mov si, FLAG0
    call .bit
    jc .newdist
.literal:
    mov al, 1                   ; ah = 0 on every way here
.tree:
    imul si, ax, 2              ; node n at [bx + 2n]
    call .bit
    adc al, al
    jnc .tree                   ; the 1 above the byte leaves al after 8 bits
    stosb
    mov si, FLAG1
    call .bit
    jnc .literal
    call .bit                   ; the repeat flag
    jc .length
.newdist:
    mov si, DIST
    call .gamma
    dec ax                      ; the distance
    jz .done                    ; v = 1: the end
    pop si
    push ax
.length:
    mov si, LEN
    call .gamma
    pop si
    push si
    neg si
    add si, di                  ; the source, within es
.copy:
    es movsb                    ; byte by byte, no rep: a short distance repeats new bytes
    dec ax
    jnz .copy
    jmp .aftermatch

.gamma:                         ; ax = v: while a continue bit is 1, v = 2v + a value bit
    mov ax, 1
.gloop:
    call .bit
    jnc .ret
    call .bit
    adc ax, ax
    jmp .gloop
.done:
    pop ax
.ret:
    ret

.bit:                           ; CF = the bit of the probability at [bx+si]; si += 2
    push ax
.norm:
    test bp, bp
    js .go
    add bp, bp
    shr ch, 1
    jnz .have
    xchg si, dx
    lodsb
    xchg si, dx
    stc
    rcr al, 1                   ; CF = bit 0, the 1 above the other 7
    mov ch, al
.have:
    rcl word [bx], 1            ; code = code * 2 + bit
    jmp .norm
.go:
    push dx
    mov ax, bp
    mul word [bx+si]            ; dx = split
    cmp [bx], dx
    jb .one
    sub [bx], dx
    sub bp, dx
    db 0xB8                     ; mov ax, imm16: skips the next instruction, CF = 0 kept
.one:
    mov bp, dx                  ; CF = the bit from here
    mov ax, [bx+si]
    rcr ax, 1
    sar ax, cl                  ; s
    cwd
    neg dx                      ; CF = the bit again
    sbb [bx+si], ax             ; p - s - bit; CF = the bit
    lodsw
    pop dx
    pop ax
    ret
incdecode2_16_end:

%ifdef CHECKCPU
cpu default
%endif
%xdefine __?SECT?__ incdecode2_16_section
__?SECT?__
bits incdecode2_16_bits
%undef incdecode2_16_section
%undef incdecode2_16_bits
