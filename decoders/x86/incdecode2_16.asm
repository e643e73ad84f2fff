; incdecode2_16: the small x86 decoder of format 2 data for 16-bit real mode (80186), for a
; .COM or any real-mode program.
;
;   in:    ds:si = the data: the label the format 2 file was included behind (R - 1, then the
;                  code)
;          es:di = the destination, room for every decoded byte (within es: di + size <= 65536)
;          ds:bx = a table of 1028 bytes of writable memory (set up here; its old content does
;                  not matter)
;          DF = 0
;   out:   es:di = one past the last decoded byte (the size is di - the destination)
;   kept:  bx, sp, the segment registers (ss need not equal ds: the stack is only pushed to)
;   lost:  ax, cx, dx, si, bp, the flags
;   stack: 68 bytes below the return address (the number code recurses, 4 bytes a value bit)
;
; Outputs of at most 65535 bytes: distances below 65535 and lengths up to 65535, whose codes
; take at most 15 value bits. The data is only read, up to 2 bytes past its end. It
; trusts its input and checks nothing. 80186 instructions (one imul by an immediate), no
; absolute address. The size is measured by the build from the labels incdecode2_16 and
; incdecode2_16_end.
;
; The table, in bytes from bx: CODE the coder's code register; FLAG1 the match flag after a
; literal with its repeat flag right behind it; LAST the last distance; DIST and LEN the two
; number codes, each 16 pairs of a stop and a value probability; the literal tree's node n
; (1..255) at 2 * (0x100 + n), so that the tree starts at ax = 0x101 and the fields above sit
; at short offsets; then FLAG0, the match flag after a match, and ZERO, its "repeat flag": a
; word kept at 1, which always decodes 0 (the split is 0) and never moves, so that both match
; flags share one piece of code. ZERO is the table's last word, written before the fill.
;
; Registers: dx = range, ds:bp = the next data byte, ch = the bits of the current data byte not
; read yet above a 1 that marks their end (ch = 0 or 1: none left), cl = R - 1 (the first
; data byte as it is), si = the
; probability's offset in the table, es:di = output.
;
; The bit routine (.bit): renormalise (range doubled and a data bit shifted into the code while
; range < 0x8000; the loop sits in front of the entry), split = range * p >> 16, code < split
; is a 1 (range = split), else a 0 (code and range less split). The update, p -= p >> R on a 0
; and p += (0xFFFF - p) >> R on a 1, is one step: p -= s + bit, s the arithmetic shift by R of
; the 17-bit value bit:p (rcr brings the bit in, sar by R - 1 does the rest); the bit for rcr
; and for the subtraction comes from the same comparison of code and split, made twice, and
; the borrow of the subtraction is the bit again, which the routine returns in CF. It moves si
; on by one word (lodsw: the word it reads, at ds:si, is dropped and ax restored), so the number
; codes' interleaved stop and value bits, and the repeat flag after each match flag, need no
; index arithmetic.
;
; A number's code: value bits least significant first, each behind a stop bit of 0, then a stop
; bit of 1. The number is 1 for a stop bit of 1, else 2 * (the number that follows) + the value
; bit: the recursion reads the bits in their order and builds the number on the way back, from
; ax = 0 and the stop bit's 1 (CF), one level (4 bytes of stack) per value bit.
;
; The literal's code sits between the match flag and the repeat flag, so that its jump back to
; the match flag has the displacement -24, 0xE8, the opcode of the call that reads the repeat
; flag: the jump's second byte is the call's first (two times lines stop the assembly when the
; code in between no longer makes the distance 24).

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

CODE   equ 0
FLAG1  equ 2                    ; its repeat flag at FLAG1 + 2
LAST   equ 6
DIST   equ 8
LEN    equ 72
FLAG0  equ 0x400                ; ZERO at FLAG0 + 2, the table's last word
ZERO   equ 0x402

incdecode2_16:
    lodsb                       ; R - 1
    cbw
    cwd
    xchg ax, cx                 ; cl = R - 1, ch = 0: no bits in hand
    inc dx                      ; range = 1; the code, 0x6800, is shifted out by the first 15 bits
    mov bp, si                  ; the code's first byte
    mov si, ZERO
    mov [bx+si], dx             ; ZERO = 1
.fill:
    dec si
    dec si
    mov word [bx+si], 0x6800    ; every probability below ZERO, and the code register
    jnz .fill

.aftermatch:
    mov si, FLAG0
.flag:                          ; si = FLAG0 or FLAG1
    call .bit                   ; the match flag
    jc .match
    mov ax, 0x101               ; a literal: node 1
.tree:
    imul si, ax, 2              ; node n at 2 * (0x100 + n)
    call .bit
    adc al, al
    jnc .tree                   ; the 1 above the byte leaves al after 8 bits
    stosb
    mov si, FLAG1
    db 0xEB                     ; jmp .flag: its displacement, -24, is the opcode of the call
.match:
    call .bit                   ; the repeat flag (ZERO after a match: always 0)
    times ((.flag - .match - 1) & 0xFF) - 0xE8 db 0   ; negative (an error) unless the jump
    times 0xE8 - ((.flag - .match - 1) & 0xFF) db 0   ; above lands on .flag
    jc .length
    mov si, DIST
    call .number
    dec ax                      ; the distance
    jz .ret                     ; v = 1: the end
    mov [bx+LAST], ax
.length:
    mov si, LEN
    call .number
    mov si, di
    sub si, [bx+LAST]           ; the source, within es
.copy:
    es movsb                    ; byte by byte, no rep: a short distance repeats new bytes
    dec ax
    jnz .copy
    jmp .aftermatch

.number:                        ; ax = the number whose code is at si
    xor ax, ax
.rec:
    call .bit                   ; the stop bit
    jc .base
    call .bit                   ; a value bit
    pushf
    call .rec                   ; ax = the number that follows
    popf
.base:
    adc ax, ax                  ; 2 * ax + the value bit, or 0 + the stop bit's 1
    ret

.refill:                        ; range < 0x8000: double it and shift a data bit into the code
    add dx, dx
    shr ch, 1
    jnz .have
    mov ch, [ds:bp+0]           ; a new byte: bit 0 now, the rest above the end mark
    inc bp
    stc
    rcr ch, 1
.have:
    rcl word [bx+CODE], 1       ; code = code * 2 + bit
.bit:                           ; CF = the bit of the probability at [bx+si]; si += 2
    test dx, dx
    jns .refill
    push ax
    xchg ax, dx
    push ax                     ; range
    mul word [bx+si]            ; dx = split
    mov ax, [bx+si]
    cmp [bx+CODE], dx           ; CF = the bit
    rcr ax, 1
    sar ax, cl                  ; s
    cmp [bx+CODE], dx           ; CF = the bit again
    sbb [bx+si], ax             ; p - s - bit; CF = the bit
    pop ax                      ; range
    jb .one                     ; a 1: range = split
    sub [bx+CODE], dx           ; a 0: code and range less split (CF = 0)
    sub ax, dx
    xchg ax, dx
.one:
    lodsw
    pop ax
.ret:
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
