; incdecode16: the small x86 decoder of comp.inc data for 16-bit real mode (8086 instructions
; only), for a .COM or any real-mode program.
;
;   in:    ds:si = the label the comp.inc was included behind ("dw" word S, then the "db" bytes)
;          es:di = the destination, room for every decoded byte (within es: di + size <= 65536)
;          ds:bx = a table of 290 words (580 bytes) of writable memory (set up here; its old
;                  content does not matter)
;          DF = 0
;   out:   es:di = one past the last decoded byte (the size is di - the destination)
;   kept:  bx, sp, the segment registers (ss need not equal ds: the stack is only pushed to)
;   lost:  ax, cx, dx, si, bp, the flags
;   stack: 8 bytes below the return address
;
; With 16-bit mul and div the model's arithmetic is exact while the total stays below 65536
; (range <= 0x8000 times a count below 65536 fits dx:ax, and every quotient is below the range):
; every code of at most 65248 symbols (the end symbol included), so every payload of at most
; 65247 bytes, more than one segment of output holds. It trusts its input and checks nothing.
; The size is measured by the build from the labels incdecode16 and incdecode16_end.
;
; The model is the one of the 32-bit routine, in words: [bx+2] is the total T = r[0] (kept as
; T - 1 between symbols: the search's first step adds the one), r[k] = cum[288 - k] is at
; [bx + 2 + 2k] (r[288] = cum[0] = 0), and [bx] holds low. The symbol is
; found from the top down: the first k (from 1) whose lower bound q(k) = range * r[k] / T is not
; above low gives symbol 288 - k, whose interval is q(k) .. q(k - 1) (q(0) = range); the entries
; passed on the way are the ones the update adds one to.
;
; Registers between symbols: cx = range, ds:si = the next byte of the merged stream, dl = the
; bits of the current byte not read yet, above a 1 that marks their end (dl = 0 or 1: none
; left), es:di = output, bp = minus the last distance (a match copies es:[bp+di]). In the search
; si walks the table (lodsw) and the upper bound q(k - 1) waits on the stack, above si and dx.

; Included in another program, it gives that program's bits and section back at its end (saved
; from the standard macros __?BITS?__ and __?SECT?__) and sets no cpu level of its own
; (assembled with -DCHECKCPU, as the build does, it holds itself to cpu 8086).
%xdefine incdecode16_section __?SECT?__
%assign incdecode16_bits __?BITS?__
bits 16
%ifdef CHECKCPU
cpu 8086                        ; the build holds the routine to the 8086
%endif
global incdecode16
global incdecode16_end
section .text

incdecode16:
    push bx
    mov ax, 289
.model:                         ; [bx] = 289 (low, below), then r[k] = 288 - k, k = 0 to 288
    mov [bx], ax
    inc bx
    inc bx
    dec ax
    jns .model
    pop bx
    dec word [bx+2]             ; T - 1 (the search adds the one)
    lodsw                       ; S < 0x8000
    cwd                         ; dl = 0: no bits in hand
    mov [bx], ax                ; low = S
    mov cx, 0x8000              ; range

.symbol:
    push si
    push dx
    push cx                     ; q(0) = range, the first upper bound
    lea si, [bx+4]              ; r[1]
    db 0xA9                     ; test ax, imm16: the entry steps over pop dx, push ax
.next:
    pop dx
    push ax                     ; q(k), the next one's upper bound
    inc word [si-2]             ; r[k] is cum[s+1..288]: counts one more; on entry [bx+2],
.search:                        ; T - 1 before the symbol, T in its search
    lodsw
    mul cx
    div word [bx+2]             ; ax = q(k)
    cmp ax, [bx]
    ja .next
.found:                         ; ax = lo, [sp] = hi, si = bx + 4 + 2k
    pop cx
    sub cx, ax                  ; range = hi - lo
    sub [bx], ax                ; low -= lo
    lea ax, [bx+68]
    sub ax, si                  ; ax = 2 * (32 - k) = 2 * (symbol - 256)
    pop dx
    pop si
    jmp .rtest
.renorm:
    add cx, cx
    call .getbit
    rcl word [bx], 1            ; low = 2 * low + next bit
.rtest:
    cmp cx, 0x4001
    jb .renorm                  ; while range <= 0x4000
    sar ax, 1                   ; symbol - 256
    push cx                     ; range
    js .literal                 ; 0..255: a literal (al = symbol)
.match:                         ; ax = t = symbol - 256: 0 end, 1 repeat, 2..9 near, 10..23, 24..31
    add al, 15
    mov cx, 2                   ; the length of 257..265
    cmp al, 25
    jb .distance                ; 256..265: ax = 16 + the distance field (t - 1; 256: 15)
    sub ax, 38                  ; t - 23
    jbe .length                 ; 266..279: length t - 7
    call .class                 ; 280..287: c = t - 24, 2^c + c bits
.length:
    add ax, 16                  ; the length
    xchg ax, cx                 ; (ax = 2)
    mov al, 5
    call .class                 ; ax = 16 + f, the 4-bit distance field
.distance:
    sub al, 16
    jz .copy                    ; f = 0: the last distance again
    js .classdone               ; 256: the end (the range off the stack, and back)
    call .class                 ; f: 2^(f-1) + f-1 bits
    neg ax
    xchg ax, bp                 ; bp = minus the distance
.copy:                          ; cx bytes from es:di + bp, byte by byte within es
    mov al, [es:bp+di]
    stosb
    loop .copy
    db 0x3C                     ; cmp al, imm8: the copy steps over the literal's stosb
.literal:
    stosb
    pop cx
    jmp .symbol

.class:                         ; ax = n >= 1: ax = 2^(n-1) + the next n-1 bits, first bit
    push cx                     ; most significant
    xchg ax, cx
    mov ax, 1
    jmp .count
.bit:
    call .getbit
    adc ax, ax
.count:
    loop .bit
.classdone:
    pop cx
    ret

.getbit:                        ; CF = the next bit of the merged stream
    shr dl, 1
    jnz .gotbit
    mov dl, [si]                ; a new byte: bit 0 now, the rest above the end mark
    inc si
    stc
    rcr dl, 1
.gotbit:
    ret
incdecode16_end:

%ifdef CHECKCPU
cpu default
%endif
%xdefine __?SECT?__ incdecode16_section
__?SECT?__
bits incdecode16_bits
%undef incdecode16_section
%undef incdecode16_bits
