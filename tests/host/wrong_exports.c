/* A library that breaks the export rules: one listed function is missing and
 * an internal name leaks. The export check must reject it. */
void* kxlib_GetKxLibAPI(void);
void* kxlib_GetKxLibAPI(void)
{
    return 0;
}

int kxlib_internal_helper_leaked(int value);
int kxlib_internal_helper_leaked(int value)
{
    return value + 1;
}
