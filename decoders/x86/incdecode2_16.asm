; incdecode2_16: the small x86 decoder of format 2 data for 16-bit real mode.
bits 16
cpu 186
global incdecode2_16
global incdecode2_16_end
section .text

NWORDS equ 323
FLAG0  equ 512
FLAG1  equ 514
DIST   equ 518
LEN    equ 582

incdecode2_16:
    lodsb
    cbw
    dec ax
    xchg ax, cx
    mov dx, si
    mov si, NWORDS*2
.fill:
    dec si
    dec si
    mov word [bx+si], 0x8000
    jnz .fill
    xchg ax, si
    push ax
    inc ax
    mov bp, ax
.aftermatch:
    mov si, FLAG0
    call .bit
    jc .newdist
.literal:
    mov al, 1
.tree:
    imul si, ax, 2
    call .bit
    adc al, al
    jnc .tree
    stosb
    mov si, FLAG1
    call .bit
    jnc .literal
    call .bit
    jc .length
.newdist:
    mov si, DIST
    call .gamma
    dec ax
    jz .done
    pop si
    push ax
.length:
    mov si, LEN
    call .gamma
    pop si
    push si
    neg si
    add si, di
.copy:
    es movsb
    dec ax
    jnz .copy
    jmp .aftermatch

.gamma:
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

.bit:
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
    rcr al, 1
    mov ch, al
.have:
    rcl word [bx], 1
    jmp .norm
.go:
    push dx
    mov ax, bp
    mul word [bx+si]
    cmp [bx], dx
    jb .one
    sub [bx], dx
    sub bp, dx
    db 0xB8
.one:
    mov bp, dx
    mov ax, [bx+si]
    rcr ax, 1
    sar ax, cl
    cwd
    neg dx
    sbb [bx+si], ax
    lodsw
    pop dx
    pop ax
    ret
incdecode2_16_end:
