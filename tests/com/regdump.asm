; A test program of incpack --com: writes what DOS gave it at its first instruction to REGS.OUT:
; ax, bx, cx, dx, si, di, bp, sp, the flags, ds, es, ss and cs (each a word), the word at ss:sp,
; then the PSP (cs:0000-00FF, 256 bytes). It ends with ret, to the PSP's int 20h.
bits 16
org 0x100
start:
    mov [cs:regs+0], ax
    mov [cs:regs+2], bx
    mov [cs:regs+4], cx
    mov [cs:regs+6], dx
    mov [cs:regs+8], si
    mov [cs:regs+10], di
    mov [cs:regs+12], bp
    mov [cs:regs+14], sp
    pushf
    pop word [cs:regs+16]
    mov [cs:regs+18], ds
    mov [cs:regs+20], es
    mov [cs:regs+22], ss
    mov [cs:regs+24], cs
    mov bp, sp
    mov ax, [bp]
    mov [cs:regs+26], ax
    push cs
    pop ds
    push cs
    pop es
    cld
    xor si, si
    mov di, psp
    mov cx, 128
    rep movsw
    mov ah, 0x3C
    xor cx, cx
    mov dx, name
    int 0x21
    jc .out
    mov bx, ax
    mov ah, 0x40
    mov cx, 28 + 256
    mov dx, regs
    int 0x21
    mov ah, 0x3E
    int 0x21
.out:
    ret
name: db "REGS.OUT", 0
regs: times 28 db 0
psp:
