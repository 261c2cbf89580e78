/* The whole-process peer of `lwpack decode`: a plain C program around zlib.
 *   zlib_file deflate LEVEL IN OUT   writes the zlib stream of IN, its size first (8 bytes LE)
 *   zlib_file inflate IN OUT         reads such a file whole, inflates it into a buffer of that
 *                                    size (uncompress, which also checks the Adler-32) and
 *                                    writes the bytes to OUT
 * Both read and write with stdio, as a small C tool would. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static unsigned char* readAll(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* data = malloc(n > 0 ? (size_t)n : 1);
  if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
    free(data);
    data = NULL;
  }
  fclose(f);
  *size = (size_t)n;
  return data;
}

static int writeAll(const char* path, const unsigned char* data, size_t size) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  int ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  size_t inSize;
  if (argc == 5 && strcmp(argv[1], "deflate") == 0) {
    unsigned char* in = readAll(argv[3], &inSize);
    if (!in) return 3;
    uLongf outSize = compressBound(inSize);
    unsigned char* out = malloc(8 + outSize);
    if (!out || compress2(out + 8, &outSize, in, inSize, atoi(argv[2])) != Z_OK) return 1;
    for (int i = 0; i < 8; ++i) out[i] = (unsigned char)((unsigned long long)inSize >> (8 * i));
    return writeAll(argv[4], out, 8 + outSize) ? 0 : 3;
  }
  if (argc == 4 && strcmp(argv[1], "inflate") == 0) {
    unsigned char* in = readAll(argv[2], &inSize);
    if (!in || inSize < 8) return 3;
    unsigned long long size = 0;
    for (int i = 0; i < 8; ++i) size |= (unsigned long long)in[i] << (8 * i);
    unsigned char* out = malloc(size ? size : 1);
    uLongf outSize = size;
    if (!out || uncompress(out, &outSize, in + 8, inSize - 8) != Z_OK || outSize != size) return 1;
    return writeAll(argv[3], out, size) ? 0 : 3;
  }
  fprintf(stderr, "usage: %s deflate LEVEL IN OUT | inflate IN OUT\n", argv[0]);
  return 2;
}
