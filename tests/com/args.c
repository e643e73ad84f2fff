/* A test program of incpack --com, compiled with bcc -Md: prints its command line (from the
   PSP's command tail), a checksum of its table of words as its image holds it, and that table
   sorted. It reads only its own image: what lies past it is whatever memory held. bcc takes
   K&R C. */
#include <stdio.h>
#include <string.h>

static char words[][10] = {"packed", "intro", "segment", "stub", "tail", "head", "data", "psp"};

int main(argc, argv)
int argc;
char **argv;
{
    int i, j;
    unsigned sum = 0;
    unsigned char *p;
    for (i = 1; i < argc; ++i)
        printf("argument %d: %s\n", i, argv[i]);
    for (p = (unsigned char *)words; p < (unsigned char *)words + sizeof words; ++p)
        sum = sum * 31 + *p;
    printf("table sum %u\n", sum);
    for (i = 0; i < 8; ++i)
        for (j = i + 1; j < 8; ++j)
            if (strcmp(words[i], words[j]) > 0) {
                char t[10];
                strcpy(t, words[i]);
                strcpy(words[i], words[j]);
                strcpy(words[j], t);
            }
    for (i = 0; i < 8; ++i)
        printf("%s%c", words[i], i == 7 ? '\n' : ' ');
    printf("squares:");
    for (i = 1; i <= 12; ++i)
        printf(" %d", i * i);
    printf("\n");
    return 0;
}
