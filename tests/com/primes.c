/* A test program of incpack --com, compiled with bcc -Md: prints the primes below 2000. */
#include <stdio.h>
int main() {
    int n, d, count = 0;
    for (n = 2; n < 2000; ++n) {
        for (d = 2; d * d <= n; ++d)
            if (n % d == 0) break;
        if (d * d > n) { printf("%d ", n); ++count; }
    }
    printf("\n%d primes\n", count);
    return 0;
}
