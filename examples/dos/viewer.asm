; The DOS picture viewer: a .COM that shows the 320 x 200 grey picture of the comp.inc on its
; include path. It sets mode 13h and the grey palette (colour i is grey i / 4) through the video
; BIOS and the DAC ports, decodes the picture with incdecode16 straight into the framebuffer at
; A000:0000, waits for a key (int 16h) and goes back to text mode.
;
;   nasm -f bin -I<dir with comp.inc>/ -I<decoders/x86>/ viewer.asm -o VIEWER.COM
;
; comp.inc is incpack's output of any 320 x 200 picture of one byte a pixel (64000 bytes, row
; by row, grey levels 0 to 255), without --label: the viewer puts its own label before it.
;
; With -DTESTBUILD it skips the key wait and instead writes the framebuffer (64000 bytes) to
; FRAME.BIN and the DAC, read back through ports 0x3C7 and 0x3C9 (768 bytes), to DAC.BIN.
bits 16
org 0x100

start:
    cld                         ; incdecode16 counts on a clear direction flag
    mov ax, 0x0013              ; mode 13h: 320 x 200, 256 colours; clears video memory
    int 0x10
    mov dx, 0x3C8               ; the DAC write index: colour 0
    xor ax, ax
    out dx, al
    inc dx                      ; 0x3C9: red, green, blue of each colour in turn
.grey:
    mov al, ah
    shr al, 1
    shr al, 1                   ; grey i / 4
    out dx, al
    out dx, al
    out dx, al
    inc ah
    jnz .grey
    mov ax, 0xA000
    mov es, ax
    xor di, di
    mov si, picture
    mov bx, table
    call incdecode16
%ifdef TESTBUILD
    mov dx, 0x3C7               ; the DAC read index: colour 0
    xor al, al
    out dx, al
    mov dx, 0x3C9
    mov di, dac
    push ds
    pop es
    mov cx, 768
.read:
    in al, dx
    stosb
    loop .read
    mov dx, framename           ; the framebuffer, from A000:0000
    mov bp, 0xA000
    xor si, si
    mov cx, 64000
    call writefile
    mov dx, dacname             ; the DAC, from ds:dac
    mov bp, ds
    mov si, dac
    mov cx, 768
    call writefile
%else
    xor ah, ah                  ; wait for a key
    int 0x16
%endif
    mov ax, 0x0003              ; back to text mode
    int 0x10
    ret

%ifdef TESTBUILD
writefile:                      ; creates the file named at ds:dx, writes cx bytes from bp:si
    push cx
    mov ah, 0x3C
    xor cx, cx
    int 0x21
    pop cx
    jc .fail
    mov bx, ax
    mov ah, 0x40
    mov dx, si
    push ds
    mov ds, bp
    int 0x21
    pop ds
    mov ah, 0x3E
    int 0x21
.fail:
    ret

framename: db "FRAME.BIN", 0
dacname:   db "DAC.BIN", 0
%endif

%include "incdecode16.asm"

picture:
%include "comp.inc"

align 2
table:                          ; 580 bytes for the decoder, after the end of the file
%ifdef TESTBUILD
dac equ table + 580             ; 768 bytes for the DAC read back
%endif
