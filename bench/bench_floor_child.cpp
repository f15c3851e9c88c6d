// The trivial console program that bench_floor starts and waits for.
int wmain()
{
    return 0;
}
