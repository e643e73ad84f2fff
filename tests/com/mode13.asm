; A test program of incpack --com: draws in mode 13h (a pattern of rings and stripes, and its
; own palette through the DAC ports), then writes the framebuffer (64000 bytes) to FRAME.BIN
; and the DAC, read back through ports 3C7h and 3C9h (768 bytes), to DAC.BIN, goes back to
; text mode and ends with int 21h function 4Ch.
bits 16
org 0x100
start:
    mov ax, 0x0013
    int 0x10
    mov dx, 0x3C8               ; the DAC write index: colour 0
    xor ax, ax
    out dx, al
    inc dx
    xor bx, bx
.palette:                       ; colour i: red i / 4, green 63 - i / 4, blue (i * 3) / 8 mod 64
    mov al, bl
    shr al, 2
    out dx, al
    mov al, 63
    mov ah, bl
    shr ah, 2
    sub al, ah
    out dx, al
    mov al, bl
    mov ah, 3
    mul ah
    shr ax, 3
    and al, 63
    out dx, al
    inc bl
    jnz .palette
    push 0xA000
    pop es
    xor di, di
    xor bp, bp                  ; bp = y
.row:
    xor cx, cx                  ; cx = x
.pixel:
    mov ax, cx                  ; (x - 160)^2 + (y - 100)^2, scaled: the rings
    sub ax, 160
    imul ax
    mov bx, ax
    mov ax, bp
    sub ax, 100
    imul ax
    add ax, bx
    shr ax, 5
    mov bx, cx                  ; stripes: x xor y
    xor bx, bp
    and bl, 0x1F
    add al, bl
    stosb
    inc cx
    cmp cx, 320
    jb .pixel
    inc bp
    cmp bp, 200
    jb .row
    push cs
    pop es
    mov dx, 0x3C7               ; the DAC read index: colour 0
    xor al, al
    out dx, al
    mov dx, 0x3C9
    mov di, dac
    mov cx, 768
.read:
    in al, dx
    stosb
    loop .read
    mov dx, framename
    mov bp, 0xA000
    xor si, si
    mov cx, 64000
    call writefile
    mov dx, dacname
    mov bp, cs
    mov si, dac
    mov cx, 768
    call writefile
    mov ax, 0x0003
    int 0x10
    mov ax, 0x4C00
    int 0x21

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
dac:
