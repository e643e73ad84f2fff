;  incdecode2: the small x86 decoder of format 2 data, for 32-bit protected mode (flat model).
;
;   in:    esi = the label the format 2 include file was included behind (R, then the code)
;          edi = the destination, room for every decoded byte
;          ebx = a table of 1026 bytes of writable memory (set up here; its old content does not
;                matter), dword aligned, within 256 MB of the data, at an address from 0x1000
;                to 0xFFFFEFFF
;          DF = 0
;   out:   edi = one past the last decoded byte (the size is edi - destination)
;   kept:  ebx, esp, the segment registers
;   lost:  eax, ecx, edx, esi, ebp, the flags
;   stack: 12 bytes below the return address (R lives there)
;
; It trusts its input and is exact for every file incpack writes: payloads up to 16 MiB (the
; distance's gamma uses 25 positions) and matches up to 131071 bytes (the length's 17). It reads
; at most 2 bytes past the data. The size is measured by the build from the labels incdecode2
; and incdecode2_end. It holds the absolute address of its bit routine (in the table), so it
; runs where it is linked.
;
; Registers: ebp = range, esi = bit position counted from ebx (bt reads bit n at bit n mod 8 of
; byte n / 8, the format's order), edi = output, ecx = the value being decoded, edx = the
; probability of the next decision (getbit moves it on by 4). The gamma codes are decoded by one
; loop; which one it was is told by the pointer (the length's bits lie at 2 mod 4).

; Included in another program, it gives that program's bits and section back at its end (saved
; from the standard macros __?BITS?__ and __?SECT?__) and sets no cpu level of its own.
%xdefine incdecode2_section __?SECT?__
%assign incdecode2_bits __?BITS?__
bits 32
global incdecode2
global incdecode2_end
section .text

T_GB    equ 0                   ; the address of getbit (dword), so that a call is 2 bytes
T_FLAG0 equ 4                   ; the match flag after a match
T_CODE  equ 6                   ; the code register (dword); its high word, always 0, is the
                                ; "repeat flag" after a match (T_FLAG0 + 4): p = 0 gives a 0
T_FLAG1 equ 10                  ; the match flag after a literal
T_REP   equ 14                  ; the repeat flag after a literal (T_FLAG1 + 4)
T_LAST  equ 16                  ; the last distance (dword)
T_DG    equ 20                  ; the distance's gamma: continue bit i at T_DG + 8i, value bit
                                ; at T_DG + 8i + 4 (25 positions)
T_LG    equ 22                  ; the length's gamma, interleaved with it (17 positions used)
T_LIT   equ 220                 ; the literal's bit tree: node k at T_LIT + 2k, 222..731

incdecode2:
    xor ecx, ecx
    mov ch, 2
.fill:
    mov word [ebx+ecx*2], 0x8000
    loop .fill                  ; bytes 2..1025: every probability 0x8000
    mov dword [ebx+T_GB], getbit
    lodsb
    push eax                    ; R, at [esp + 8] in getbit
    and [ebx+T_CODE], ecx       ; code = 0, and the word after it (ecx = 0)
    sub esi, ebx
    shl esi, 3                  ; the first code bit, counted from the table
    lea ebp, [ecx+1]            ; range = 1
.copy:                          ; (first with ecx = 0: nothing)
    push esi
    mov esi, edi
    sub esi, [ebx+T_LAST]
    rep movsb                   ; byte by byte: a short distance repeats the bytes just written
    pop esi
.aftermatch:
    lea edx, [ebx+T_FLAG0]
.flag:
    call [ebx]                  ; the match flag; edx moves on to the repeat flag
    jnc .literal
    call [ebx]                  ; a repeat? (always 0 after a match)
    jc .length
    lea edx, [ebx+T_DG]
.gamma:                         ; ecx = the gamma code at edx (the distance's or the length's)
    push 1
    pop ecx
.more:
    call [ebx]                  ; continue? (edx moves on to the value bit)
    jnc .end
    call [ebx]                  ; the value bit (edx moves on to the next continue bit)
    adc ecx, ecx
    jmp .more
.end:
    test dl, 2
    jnz .copy                   ; the length's (its bits are at 2 mod 4): copy ecx bytes
    dec ecx                     ; distance = v - 1
    jz getbit.out               ; v = 1: the end (R comes off the stack there)
    mov [ebx+T_LAST], ecx
.length:
    lea edx, [ebx+T_LG]
    jmp .gamma
.literal:
    push 1
    pop ecx                     ; node 1
.tree:
    lea edx, [ebx+ecx*2+T_LIT]
    call [ebx]
    adc ecx, ecx
    test ch, ch
    jz .tree                    ; until node >= 256
    xchg eax, ecx
    stosb                       ; node - 256
    lea edx, [ebx+T_FLAG1]
    jmp .flag

getbit:                         ; CF = the decision with the probability at edx; edx += 4; eax lost
.norm:
    test bp, bp
    js .split                   ; range >= 0x8000
    add ebp, ebp
    bt [ebx], esi
    inc esi
    rcl dword [ebx+T_CODE], 1   ; code = 2 * code + the next bit
    jmp .norm
.split:
    push ecx
    movzx eax, word [edx]
    imul eax, ebp
    shr eax, 16                 ; split = range * p >> 16
    cmp [ebx+T_CODE], eax
    jc .one                     ; code < split: a 1, range = split
    sub [ebx+T_CODE], eax
    sub ebp, eax                ; a 0 (CF = 0): range -= split
    xchg eax, ebp
.one:
    xchg eax, ebp
    ; The update, p -= p >> R on a 0 and p += (0xFFFF - p) >> R on a 1, in one step:
    ; p -= (p - 0x10000 * bit) >> R (arithmetic) + bit, whose borrow is the bit again.
    mov cl, [esp+8]             ; R
    sbb eax, eax                ; -bit
    mov ax, [edx]               ; p - 0x10000 * bit
    sar eax, cl                 ; 0xFFFFF000 or more for a 1, below 0x1000 for a 0
    cmp ebx, eax                ; CF = bit (the table lies between the two)
    sbb [edx], ax               ; CF = bit (a 1 borrows, a 0 does not)
    lea edx, [edx+4]
.out:
    pop ecx
    ret
incdecode2_end:

%xdefine __?SECT?__ incdecode2_section
__?SECT?__
bits incdecode2_bits
%undef incdecode2_section
%undef incdecode2_bits
