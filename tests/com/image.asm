; A test program of incpack --com: writes its own image (cs:0100 to its end) to IMAGE.OUT and
; returns. PAD bytes of 0 make it as large as a test wants (nasm -DPAD=n).
bits 16
org 0x100
%ifndef PAD
%define PAD 0
%endif
start:
    mov ah, 0x3C
    xor cx, cx
    mov dx, name
    int 0x21
    jc .out
    xchg ax, bx
    mov ah, 0x40
    mov cx, theend - start
    mov dx, start
    int 0x21
    mov ah, 0x3E
    int 0x21
.out:
    ret
name: db "IMAGE.OUT", 0
    times PAD db 0
theend:
