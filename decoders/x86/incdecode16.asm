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
; every code of at most 65247 symbols, so every payload of at most 65247 bytes, more than one
; segment of output holds. It trusts its input and checks nothing. The size is measured by the
; build from the labels incdecode16 and incdecode16_end.
;
; The model is the one of the 32-bit routine, in words. [bx] is the last distance, [bx+2] the
; total T = r[0], and r[k] = cum[288 - k] is at [bx + 2 + 2k] (r[288] = cum[0] = 0). The symbol
; is found from the top down: the first k (from 1) whose lower bound q(k) = range * r[k] / T is
; not above low gives symbol 288 - k, whose interval is q(k) .. q(k - 1) (q(0) = range); the
; entries passed on the way are the ones the update adds one to.
;
; Registers between symbols: cx = range, bp = low, ds:si = the next byte of the merged stream,
; dl = the bits of the current byte not read yet, above a 1 that marks their end (dl = 0 or 1:
; none left), es:di = output. In the search si walks the table (lodsw), di holds the range and
; cx the upper bound; the three are kept on the stack meanwhile.

bits 16
global incdecode16
global incdecode16_end
section .text

incdecode16:
    push bx
    mov ax, 289
.model:                         ; [bx] = 289 (any), then r[k] = 288 - k for k = 0 to 288
    mov [bx], ax
    inc bx
    inc bx
    dec ax
    jns .model
    pop bx
    lodsw                       ; S < 0x8000
    cwd                         ; dl = 0: no bits in hand
    xchg ax, bp                 ; low = S
    mov cx, 0x8000              ; range

.symbol:
    push di
    push si
    push dx
    mov di, cx                  ; the range; cx = q(0) = range
    lea si, [bx+4]              ; r[1]
.search:
    lodsw
    mul di
    div word [bx+2]             ; ax = q(k)
    cmp ax, bp
    jbe .found
    inc word [si-2]             ; r[k] is cum[s+1..288]: counts one more
    xchg ax, cx                 ; cx = q(k), the next one's upper bound
    jmp .search
.found:                         ; ax = lo, cx = hi, si = bx + 4 + 2k
    inc word [bx+2]             ; T
    sub cx, ax                  ; range = hi - lo
    sub bp, ax                  ; low -= lo
    lea ax, [bx+68]
    sub ax, si                  ; ax = 2 * (32 - k) = 2 * (symbol - 256)
    pop dx
    pop si
    pop di
    jmp .rtest
.renorm:
    add cx, cx
    call .getbit
    adc bp, bp                  ; low = 2 * low + next bit
.rtest:
    cmp cx, 0x4001
    jb .renorm                  ; while range <= 0x4000
    sar ax, 1                   ; symbol - 256
    jz .done                    ; 256: the end
    jns .match
    stosb                       ; 0..255: a literal (al = symbol)
    jmp .symbol

.match:                         ; ax = t = symbol - 256: 1 repeat, 2..9 near, 10..23, 24..31 long
    push cx                     ; range
    add al, 15
    mov cx, 2                   ; the length of 257..265
    cmp al, 25
    jb .distance                ; 257..265: ax = 16 + the distance field (t - 1)
    sub ax, 39                  ; t - 24
    jb .length                  ; 266..279: length t - 7
    call .class                 ; 280..287: c = t - 24, length 16 + 2^c + c bits
    dec ax
.length:
    add ax, 17
    xchg ax, cx                 ; cx = the length (ax = 2)
    mov al, 4
    call .class                 ; ax = 16 + f, the 4-bit distance field
.distance:
    sub ax, 17
    js .copy                    ; f = 0: the last distance again
    call .class                 ; 2^(f-1) + f-1 bits
    mov [bx], ax
.copy:                          ; cx bytes from di - [bx], byte by byte within es
    push si
    mov si, di
    sub si, [bx]
.byte:
    es lodsb
    stosb
    loop .byte
    pop si
    pop cx
    jmp .symbol

.class:                         ; ax = c: ax = 2^c + the next c bits, first bit most significant
    push cx
    xchg ax, cx
    mov ax, 1
    jcxz .classdone
.bit:
    call .getbit
    adc ax, ax
    loop .bit
.classdone:
    pop cx
    ret

.getbit:                        ; CF = the next bit of the merged stream
    shr dl, 1
    jnz .done
    mov dl, [si]                ; a new byte: bit 0 now, the rest above the end mark
    inc si
    stc
    rcr dl, 1
.done:
    ret
incdecode16_end:
