; incdecode2_16: the small x86 decoder of format 2 data for 16-bit real mode (80186), for a
; .COM or any real-mode program.
;
;   in:    ds:si = the data: the label the format 2 file was included behind (the R byte, then
;                  the code)
;          es:di = the destination, room for every decoded byte (within es: di + size <= 65536)
;          ds:bx = a table of 1028 bytes of writable memory (set up here; its old content does
;                  not matter)
;          DF = 0
;   out:   es:di = one past the last decoded byte (the size is di - the destination)
;   kept:  bx, sp, the segment registers (ss need not equal ds: the stack is only pushed to)
;   lost:  ax, cx, dx, si, bp, the flags
;   stack: 8 bytes below the return address
;
; Outputs of at most 65535 bytes: distances below 65535 and lengths up to 65535, whose codes
; take at most 15 value bits. The data is only read, up to 2 bytes past its end. It trusts its
; input and checks nothing. 80186 instructions (one imul by an immediate), no absolute
; address. The size is measured by the build from the labels incdecode2_16 and
; incdecode2_16_end.
;
; The table, in words from bx: [bx] the coder's code register, [bx + 2] the last distance, then
; the match flag after a literal (FLAG1) with the repeat flag behind it, the distance's code and
; the length's code (DIST, LEN: 16 pairs of a stop and a value probability each), the literal
; tree's node n at [bx + 0x200 + 2n] (n = 1..255), and last the match flag after a match (FLAG0)
; with a word behind it that stands for the repeat flag there: 1, a probability that always
; decodes 0 and never moves, so one piece of code reads both flags.
;
; Registers: dx = range, bp = the next data byte, ch = the bits of the current data byte not
; read yet above a 1 that marks their end (ch = 0 or 1: none left), cl = R - 1 (the first data
; byte), si = the probability's offset in the table, ax = the value being decoded, es:di =
; output.
;
; The bit routine: renormalise (range doubled and a data bit shifted into the code while range
; < 0x8000, the loop in front of its entry), split = range * p >> 16, code < split is a 1 (range
; = split), else a 0 (code and range less split). The update, p -= p >> R on a 0 and
; p += (0xFFFF - p) >> R on a 1, is one step: p -= s + bit, s the arithmetic shift by R of the
; 17-bit value bit:p (rcr brings the bit in, sar by R - 1 does the rest); the borrow of that
; subtraction is the bit, which the routine returns in CF. It moves si on by one word (lodsw: the
; word it reads is dropped and ax restored), so the codes' interleaved stop and value bits, and
; the repeat flag behind each match flag, need no index arithmetic.
;
; A number's code: value bits least significant first, each behind a stop bit of 0, then a stop
; bit of 1. They go into ax from the top (rcr) below a 1 in bit 15 that marks where they began;
; after the stop bit (CF = 1) rcr goes on, putting the leading 1 on top of them and shifting
; zeros in, until the marker falls out: ax is then the number.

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

LAST   equ 2
FLAG1  equ 4                    ; the repeat flag at FLAG1 + 2
DIST   equ 8
LEN    equ DIST + 16*4
FLAG0  equ 0x400
ZERO   equ 0x402                ; the end of the table less its last word

incdecode2_16:
    lodsb                       ; R - 1
    cbw
    cwd                         ; dx = 0
    xchg ax, cx                 ; cl = R - 1, ch = 0: no bits in hand
    inc dx                      ; range = 1 (the code, the fill value, is shifted out by the
                                ; first 15 bits)
    mov bp, si                  ; the code's first byte
    mov si, ZERO
    mov [bx+si], dx             ; 1: the repeat flag after a match, always 0
.fill:
    dec si
    dec si
    mov word [bx+si], 0x6800    ; every probability's start
    jnz .fill

.aftermatch:
    mov si, FLAG0
.flag:
    call .bit                   ; the match flag
    jnc .literal
    call .bit                   ; the repeat flag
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

.literal:
    mov ax, 0x101               ; node 1, and the tree at 0x200
.tree:
    imul si, ax, 2              ; node n at [bx + 0x200 + 2n]
    call .bit
    adc al, al
    jnc .tree                   ; the 1 above the byte leaves al after 8 bits
    stosb
    mov si, FLAG1
    jmp .flag

.number:                        ; ax = the number whose code is at si
    mov ax, 0x8000              ; the marker
.nloop:
    call .bit                   ; the stop bit
    jc .top
    call .bit                   ; a value bit
    rcr ax, 1
    jmp .nloop
.top:
    rcr ax, 1                   ; the leading 1 (CF = 1), then zeros, until the marker is out
    jnc .top
    ret

.refill:
    add dx, dx
    shr ch, 1
    jnz .have
    mov ch, [ds:bp+0]
    inc bp
    stc
    rcr ch, 1                   ; CF = bit 0, the 1 above the other 7
.have:
    rcl word [bx], 1            ; code = code * 2 + bit
.bit:                           ; CF = the bit of the probability at [bx+si]; si += 2
    test dx, dx
    jns .refill
    push ax
    xchg ax, dx
    push ax                     ; range
    mul word [bx+si]            ; dx = split
    mov ax, [bx+si]
    cmp [bx], dx                ; CF = the bit
    rcr ax, 1
    sar ax, cl                  ; s
    cmp [bx], dx                ; CF = the bit again
    sbb [bx+si], ax             ; p - s - bit; CF = the bit
    pop ax                      ; range
    jb .one
    sub [bx], dx
    sub ax, dx
    xchg ax, dx                 ; range - split; CF = 0 = the bit
.one:                           ; dx = the new range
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
