; A test program of incpack --com: prints text through DOS (int 21h functions 09h and 02h) and
; ends with int 21h function 4Ch, exit code 7.
bits 16
org 0x100
start:
    mov dx, greeting
    mov ah, 0x09
    int 0x21
    mov cx, 26
    mov dl, 'A'
.letter:
    mov ah, 0x02
    int 0x21
    inc dx
    loop .letter
    mov dx, newline
    mov ah, 0x09
    int 0x21
    mov ax, 0x4C07
    int 0x21
greeting: db "Packed or not, this line is the same.", 13, 10, "$"
newline:  db 13, 10, "$"
