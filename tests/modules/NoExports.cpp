// A shared library laid out as a bundle that exports none of the entry points.

extern "C" __attribute__((visibility("default"))) int ormel2NotAModule()
{
    return 0;
}
