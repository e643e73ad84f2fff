; incdecode: the small x86 decoder of comp.inc data, for 32-bit protected mode (flat model).
;
;   in:    esi = the label the comp.inc was included behind ("dw" word S, then the "db" bytes)
;          edi = the destination, room for every decoded byte
;          ebx = a table of 289 dwords in writable memory (set up here; its old content does not
;                matter), dword aligned, within 256 MB of the data, its end included (bt reads
;                the dword that holds a bit, counted from ebx: from an aligned table an aligned
;                dword, which never passes the page of the bit's byte)
;          DF = 0
;   out:   edi = one past the last decoded byte (the size is edi - destination)
;   kept:  ebx, esp, the segment registers
;   lost:  eax, ecx, edx, esi, ebp, the flags
;   stack: 12 bytes below the return address
;
; It trusts its input: it is exact for every code incpack writes (totals up to 131071 included)
; and checks nothing. The size is measured by the build from the labels incdecode and
; incdecode_end.
;
; The model. r[k] = cum[288 - k] is kept at [ebx + 4k]: r[0] = T, r[288] = cum[0] = 0. The
; symbol is found from the top down: the first k (from 1) whose lower bound
; q(k) = range * r[k] / T is not above low gives symbol 288 - k, whose interval is
; q(k) .. q(k - 1) (q(0) = range). This is the reference search in other words: cum[s] <= target
; exactly when q <= low, for target = ((low + 1) * T - 1) / range. The entries passed on the way
; are r[0..k-1] = cum[s+1..288], exactly the ones the update adds one to, so the update is done
; on the way (T after the divisions).
;
; Registers in the loop: ecx = range, ebp = low, edx = bit position relative to ebx (bt reads
; bit n at bit n mod 8 of byte n / 8, the comp.inc order), edi = output, esi = output minus the
; last distance (a repeated distance needs no work), ebx = the table.

; Included in another program, it gives that program's bits and section back at its end (saved
; from the standard macros __?BITS?__ and __?SECT?__) and sets no cpu level of its own.
%xdefine incdecode_section __?SECT?__
%assign incdecode_bits __?BITS?__
bits 32
global incdecode
global incdecode_end
section .text

incdecode:
    xor eax, eax
    mov ecx, 289
.model:                         ; r[k] = 288 - k, k = 288 down to 0
    mov [ebx+ecx*4-4], eax
    inc eax
    loop .model
    lodsw                       ; S; eax < 65536 before, so eax = S
    xchg eax, ebp               ; low = S
    sub esi, ebx
    imul edx, esi, 8            ; the first merged bit, from the table
    mov ch, 0x80                ; range = 0x8000 (ecx was 0)

.symbol:
    push edi
    push edx
    push ecx                    ; [esp] = range; ecx = q(0) = range
    xor edi, edi                ; k
    db 0xA9                     ; test eax, imm32: the entry steps over the next 4 bytes
.next:
    inc dword [ebx+edi*4]       ; r[k] is cum[s+1..288]: counts one more
    xchg eax, ecx               ; ecx = q(k), the next one's upper bound
.search:
    inc edi
    mov eax, [ebx+edi*4]
    mul dword [esp]
    div dword [ebx]             ; eax = q(k)
    cmp eax, ebp
    ja .next
.found:                         ; eax = lo, ecx = hi
    inc dword [ebx]             ; T
    sub ecx, eax                ; range = hi - lo
    sub ebp, eax                ; low -= lo
    pop edx
    pop edx
    jmp .rtest
.renorm:
    add ecx, ecx
    bt [ebx], edx
    inc edx
    adc ebp, ebp                ; low = 2 * low + next bit
.rtest:
    cmp cx, 0x4001
    jb .renorm                  ; while range <= 0x4000
    push 32
    pop eax
    sub eax, edi                ; eax = 32 - k = symbol - 256
    pop edi
    jz .done                    ; 256: the end
    jns .match
    stosb                       ; 0..255: a literal (al = symbol)
    inc esi
    jmp .symbol

.match:                         ; eax = symbol - 256: 1 = repeat, 2..9 near, 10..23 len, 24..31 long
    push ecx                    ; range
    push 2                      ; the length of 257..265
    dec eax
    cmp al, 9
    jb .distance                ; 257..265: eax = f = the distance class + 1, or 0
    pop ecx                     ; ecx = 2
    sub eax, 23
    jb .length                  ; 266..279: length symbol - 263
    call .class                 ; 280..287: c = symbol - 280, length 16 + 2^c + c bits
    dec eax
.length:
    add eax, 17
    push eax
    mov cl, 4                   ; ecx < 256 on both ways here
    xor eax, eax
    call .bits                  ; f, the 4-bit distance field
.distance:
    dec eax
    js .copy                    ; f = 0: the last distance again
    call .class                 ; 2^(f-1) + f-1 bits
    mov esi, edi
    sub esi, eax
.copy:
    pop ecx
    rep movsb                   ; byte by byte: a short distance repeats the bytes just written
    pop ecx
    jmp .symbol

.class:                         ; eax = c: eax = 2^c + the next c bits
    xchg eax, ecx
    xor eax, eax
    inc eax
.bits:                          ; eax = eax * 2^ecx + the next ecx bits, first bit most significant
    jecxz .done
.bit:
    bt [ebx], edx
    inc edx
    adc eax, eax
    loop .bit
.done:
    ret
incdecode_end:

%xdefine __?SECT?__ incdecode_section
__?SECT?__
bits incdecode_bits
%undef incdecode_section
%undef incdecode_bits
