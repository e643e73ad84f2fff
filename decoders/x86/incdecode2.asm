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

T_DG      equ -128
T_FLAG0   equ -28
T_FLAG1   equ -26
T_REP     equ -24
T_CODE    equ -22
T_LAST    equ -18
T_R  equ -14
T_LG      equ -12
T_LIT    equ 86
T_WORDS   equ 363

incdecode2:
    sub ebx, -128
    push edi
    lea edi, [ebx-128]
    mov ecx, T_WORDS
    mov eax, 0x8000
    rep stosw                   ; every probability 0x8000
    pop edi
    lodsb
    mov [ebx+T_R], al
    and dword [ebx+T_CODE], ecx   ; code = 0 (ecx = 0)
    sub esi, ebx
    shl esi, 3                  ; the first code bit, counted from the table
    xor ebp, ebp
    inc ebp                     ; range = 1

.aftermatch:
    lea edx, [ebx+T_FLAG0]
    call getbit
    jc .newdist
.literal:
    xor ecx, ecx
    inc ecx                     ; node 1
.tree:
    lea edx, [ebx+ecx*2+T_LIT]
    call getbit
    adc ecx, ecx
    test ch, ch
    jz .tree                    ; until node >= 256
    xchg eax, ecx
    stosb                       ; node - 256
    lea edx, [ebx+T_FLAG1]
    call getbit
    jnc .literal
    inc edx
    inc edx                     ; the repeat flag
    call getbit
    jc .length
.newdist:
    lea edx, [ebx+T_DG]
    call gamma
    dec ecx                     ; distance = v - 1
    jz .done                    ; v = 1: the end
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
.done:
    add ebx, -128
    ret

gamma:                          ; ecx = the gamma code at the pairs from edx
    xor ecx, ecx
    inc ecx
.more:
    call getbit                 ; continue?
    jnc .end
    inc edx
    inc edx
    call getbit                 ; value bit
    adc ecx, ecx
    inc edx
    inc edx
    jmp .more
.end:
    ret

getbit:                         ; CF = the decision with the probability at edx; eax lost
.norm:
    test bp, bp
    js .split                   ; range >= 0x8000
    add ebp, ebp
    bt [ebx], esi
    inc esi
    rcl dword [ebx+T_CODE], 1     ; code = 2 * code + the next bit
    jmp .norm
.split:
    push ecx
    movzx eax, word [edx]
    imul eax, ebp
    shr eax, 16                 ; split = range * p >> 16
    cmp [ebx+T_CODE], eax
    jc .one                     ; code < split: a 1, range = split
    sub [ebx+T_CODE], eax
    sub ebp, eax                ; a 0 (CF = 0)
    jmp .update
.one:
    mov ebp, eax
.update:                        ; p -= p >> R, or on a 1 the same on 0xFFFF - p
    mov cl, [ebx+T_R]
    sbb eax, eax
    xor [edx], ax
    push eax
    mov ax, [edx]
    shr ax, cl
    sub [edx], ax
    pop eax
    xor [edx], ax
    neg eax                     ; CF = the bit
    pop ecx
    ret
incdecode2_end:
