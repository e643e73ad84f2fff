; incdecode2: the small x86 decoder of format 2 data, for 32-bit protected mode (flat model).
;
;   in:    esi = the label the format 2 include file was included behind (R, then the code)
;          edi = the destination, room for every decoded byte
;          ebx = a table of 726 bytes of writable memory (set up here; its old content does not
;                matter), within 256 MB of the data
;          DF = 0
;   out:   edi = one past the last decoded byte (the size is edi - destination)
;   kept:  ebx, esp, the segment registers
;   lost:  eax, ecx, edx, esi, ebp, the flags
;   stack: 8 bytes below the return address
;
; It trusts its input and is exact for every file incpack writes: payloads up to 16 MiB (the
; distance's gamma uses 25 positions) and matches up to 65535 bytes (the length's 17; 25 are
; set up). It reads at most 2 bytes past the data. The size is measured by the build from the
; labels incdecode2 and incdecode2_end.
;
; The table, from ebx + 128 (so that every field is a signed byte away): the distance's gamma
; pairs (continue, value) at -128, the match flags after a match and after a literal at -28 and
; -26, the repeat flag at -24, the code register at -22, the last distance at -18, R at -14, the
; length's gamma pairs at -12, the literal's bit tree (node k at 86 + 2k) from 88 to 597.
;
; Registers: ebp = range, esi = bit position counted from ebx + 128 (bt reads bit n at bit n mod
; 8 of byte n / 8, the format's order), edi = output, ecx = the value being decoded, edx = the
; probability of the next decision.

bits 32
global incdecode2
global incdecode2_end
section .text

T_GB    equ 0                   ; the address of getbit (dword), so that a call is 2 bytes
T_DG    equ 4                   ; the distance's gamma pairs (continue, value), 25 of them
T_FLAG0 equ 104                 ; the match flag after a match
T_FLAG1 equ 106                 ; the match flag after a literal
T_REP   equ 108                 ; the repeat flag (right after T_FLAG1)
T_CODE  equ 110                 ; the code register (dword)
T_LAST  equ 114                 ; the last distance (dword)
T_R     equ 118                 ; R
T_LG    equ 120                 ; the length's gamma pairs, 25 of them (17 are used)
T_LIT   equ 218                 ; the literal's bit tree: node k at T_LIT + 2k, 220..729

incdecode2:
    xor ecx, ecx
    mov ch, 2                   ; 512 words, 1024 bytes
.fill:
    mov word [ebx+ecx*2-2], 0x8000
    loop .fill                  ; every probability 0x8000
    mov dword [ebx+T_GB], getbit
    lodsb
    mov [ebx+T_R], al
    and [ebx+T_CODE], ecx       ; code = 0 (ecx = 0)
    sub esi, ebx
    shl esi, 3                  ; the first code bit, counted from the table
    lea ebp, [ecx+1]            ; range = 1

.aftermatch:
    lea edx, [ebx+T_FLAG0]
    call [ebx]
    jc .newdist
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
    call [ebx]                  ; edx = the repeat flag
    jnc .literal
    call [ebx]
    jc .length
.newdist:
    lea edx, [ebx+T_DG]
    call gamma
    dec ecx                     ; distance = v - 1
    jz gamma.end                ; v = 1: the end (its ret)
    mov [ebx+T_LAST], ecx
.length:
    lea edx, [ebx+T_LG]
    call gamma
    push esi
    mov esi, edi
    sub esi, [ebx+T_LAST]
    rep movsb                   ; byte by byte: a short distance repeats the bytes just written
    pop esi
    jmp .aftermatch

gamma:                          ; ecx = the gamma code at the pairs from edx
    push 1
    pop ecx
.more:
    call [ebx]                  ; continue? (edx moves on to the value bit)
    jnc .end
    call [ebx]                  ; the value bit (edx moves on to the next pair)
    adc ecx, ecx
    jmp .more
.end:
    ret

getbit:                         ; CF = the decision with the probability at edx; edx += 2; eax lost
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
    mov cl, [ebx+T_R]
    sbb eax, eax                ; -bit
    mov ax, [edx]               ; p - 0x10000 * bit
    sar eax, cl
    bt eax, 31                  ; CF = bit
    sbb [edx], ax               ; CF = bit (a 1 borrows, a 0 does not)
    inc edx
    inc edx
    pop ecx
    ret
incdecode2_end:
