#include "book/book.h"

bool loadBook(const char*) { return true; }
bool storeBookLine(const Move*, int) { return true; }
