; DOS test program of incdecode16: a .COM that decodes the comp.inc on its include path into a
; segment of its own (64 KB above the program), with the stack in yet another segment, and
; writes the bytes to the file OUTNAME through DOS. When the routine did not keep bx, sp, ds, es
; or ss the file is not written.
;
;   nasm -f bin -I<dir>/ -I<decoders/x86>/ -DOUTNAME='"T01.OUT"' [-DDATAPAD=p] dostest.asm
;
; DATAPAD puts p bytes before the data label, TABLEPAD t bytes between a word boundary and the
; routine's table (TABLEPAD=1: a table at an odd address). Another 16-bit routine with the same calling
; convention is tested the same way with -DROUTINE='"file.asm"' -DENTRY=label (the defaults are
; incdecode16.asm and incdecode16).
bits 16
org 0x100
%ifndef DATAPAD
%define DATAPAD 0
%endif
%ifndef TABLEPAD
%define TABLEPAD 0
%endif
%ifndef ROUTINE
%define ROUTINE "incdecode16.asm"
%endif
%ifndef ENTRY
%define ENTRY incdecode16
%endif

start:
    mov ax, cs
    add ax, 0x1000
    mov es, ax                  ; the destination: es:0
    add ax, 0x1000
    cli
    mov ss, ax                  ; a stack of its own, not in ds
    mov sp, 0xFFFE
    sti
    mov si, data
    xor di, di
    mov bx, table
    cld
    call ENTRY
    mov bp, sp
    cmp bp, 0xFFFE
    jne .exit
    cmp bx, table
    jne .exit
    mov ax, cs
    mov dx, ds
    cmp ax, dx
    jne .exit
    add ax, 0x1000
    mov dx, es
    cmp ax, dx
    jne .exit
    add ax, 0x1000
    mov dx, ss
    cmp ax, dx
    jne .exit
    mov [size], di
    mov ah, 0x3C                ; create the file
    xor cx, cx
    mov dx, name
    int 0x21
    jc .exit
    mov bx, ax
    mov cx, [size]
    mov ah, 0x40                ; write cx bytes from es:0
    push ds
    push es
    pop ds
    xor dx, dx
    int 0x21
    pop ds
    mov ah, 0x3E                ; close
    int 0x21
.exit:
    mov ax, 0x4C00
    int 0x21

%include ROUTINE

name: db OUTNAME, 0
size: dw 0
    times DATAPAD db 0x5A
data:
%include "comp.inc"
align 2
    times TABLEPAD db 0x5A
table:
