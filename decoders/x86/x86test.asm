; Linux test program of incdecode: a 32-bit ELF with no C library that decodes the comp.inc on
; its include path (nasm -I<dir>/) and writes the data to standard output. With
; -DROUTINE=incdecode2 it calls the format 2 routine instead (the include file is then a format 2
; file, and the routine's object is linked in place of incdecode.o).
;
;   nasm -f elf32 -I<dir>/ [-DDESTSIZE=n] [-DDATAPAD=p] [-DROUTINE=name] [-DAFTER=b] [-DLABEL=name]
;        [-DGUARDEND=e | -DGUARDSTART=e] [-DTABLEPAD=t] x86test.asm
;   ld -m elf_i386 x86test.o incdecode.o
;
; AFTER (default 0) is the value of the 16 bytes that follow the data (a format 2 routine may read
; 2 of them).
; DESTSIZE is the room for the data (default 1 MB); DATAPAD puts p bytes before the data label,
; so the data need not be aligned. LABEL names the label of a comp.inc that incpack wrote with
; --label: the data are found at that label and DESTSIZE is its NAME_size.
; GUARDEND and GUARDSTART hand the routine a copy of the data next to a page that no one may read:
; fresh pages between two left without access, the data's last byte e bytes before the second
; (GUARDEND) or its first byte e bytes after the first (GUARDSTART); the bytes around the copy in
; its pages are 0 (AFTER does not apply). TABLEPAD (default 0) moves the table t bytes past a
; dword boundary. Exit status: 0 written; 1 the write failed; 3 the routine did not keep ebx or
; esp; 4 it reports more bytes than DESTSIZE; 5 the pages for the copy were refused.

bits 32
%ifdef LABEL
%define DATA LABEL
%define DESTSIZE LABEL %+ _size
%else
%define DATA data
%endif
%ifndef DESTSIZE
%define DESTSIZE 1048576
%endif
%ifndef DATAPAD
%define DATAPAD 0
%endif
%ifndef ROUTINE
%define ROUTINE incdecode
%endif
%ifndef AFTER
%define AFTER 0
%endif
%ifndef TABLEPAD
%define TABLEPAD 0
%endif
%ifdef GUARDEND
%define GUARD
%endif
%ifdef GUARDSTART
%define GUARD
%endif

extern ROUTINE
global _start

section .text
_start:
    mov [savedesp], esp
%ifdef GUARD
    call guarded
%else
    mov esi, DATA
%endif
    mov edi, dest
    mov ebx, table + TABLEPAD
    call ROUTINE
    cmp ebx, table + TABLEPAD
    jne .clobbered
    cmp esp, [savedesp]
    jne .clobbered
    mov edx, edi
    mov ecx, dest
    sub edx, ecx
    cmp edx, DESTSIZE
    ja .toolong
.write:                         ; write(1, ecx, edx) until all is out
    test edx, edx
    jz .ok
    mov eax, 4
    mov ebx, 1
    int 0x80
    test eax, eax
    jle .failed
    add ecx, eax
    sub edx, eax
    jmp .write
.ok:
    xor ebx, ebx
    jmp .exit
.failed:
    mov ebx, 1
    jmp .exit
.clobbered:
    mov ebx, 3
    jmp .exit
.toolong:
    mov ebx, 4
.exit:
    mov eax, 1
    int 0x80

%ifdef GUARD
; esi = a copy of the data (DATA to dataend) in fresh pages between two without access.
guarded:
    mov ecx, dataend - DATA
    add ecx, 4095 + 3           ; the pages for the data and a gap of up to 3 bytes
    and ecx, -4096
    mov [maplen], ecx
    add ecx, 2 * 4096
    ; mmap2(ebx, ecx, read and write, private and anonymous at ebx but over no other mapping,
    ; -1, 0), ebx just above the program: near the table, from which the routine counts its bits
    mov eax, 192
    mov ebx, dest + DESTSIZE + 2 * 4096
    and ebx, -4096
    mov edx, 3
    mov esi, 0x100022
    or edi, -1
    xor ebp, ebp
    int 0x80
    cmp eax, ebx
    jne .refused                ; refused, or elsewhere (a kernel that takes the address as a hint)
    mov [mapbase], eax
    mov ebx, eax                ; the first page: no access
    call .noaccess
    mov ebx, [mapbase]          ; the page after the data's: no access
    add ebx, [maplen]
    add ebx, 4096
    call .noaccess
    mov edi, [mapbase]
    add edi, 4096
%ifdef GUARDEND
    add edi, [maplen]
    sub edi, dataend - DATA + GUARDEND
%else
    add edi, GUARDSTART
%endif
    push edi
    mov esi, DATA
    mov ecx, dataend - DATA
    rep movsb
    pop esi
    ret
.noaccess:                      ; mprotect(ebx, 4096, none)
    mov eax, 125
    mov ecx, 4096
    xor edx, edx
    int 0x80
    test eax, eax
    jnz .refused
    ret
.refused:
    mov ebx, 5
    mov eax, 1
    int 0x80
%endif

section .data
    times DATAPAD db 0x5A
%ifndef LABEL
data:
%endif
%include "comp.inc"
dataend:
    times 16 db AFTER

section .bss
alignb 4
savedesp: resd 1
mapbase:  resd 1
maplen:   resd 1
table:    resd 290             ; incdecode: 289 dwords; incdecode2: 1026 bytes (and TABLEPAD)
dest:     resb DESTSIZE
