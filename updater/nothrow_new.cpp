// The one form of new the updater uses, new (std::nothrow), replaced by one that does what the
// library's does without its way of doing it: the library's nothrow new calls the throwing new
// inside a try block, and that alone brings the whole exception runtime (unwinder, terminate
// handler, name demangler) into a program that never throws, a third of its code. Both take
// their memory from malloc, so either side's delete can release it.
#include <new>

#include <stdlib.h>

void* operator new(std::size_t cb, const std::nothrow_t&) noexcept
{
    return malloc(cb != 0 ? cb : 1);
}
