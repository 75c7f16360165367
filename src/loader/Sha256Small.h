/* A small SHA-256 for the loader, which links no C runtime. */
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef struct {
    uint32_t State[8];
    uint64_t Length;  /* bytes hashed so far */
    uint8_t Block[64];
    size_t Used;
} TSha256;

void Sha256Init(TSha256* s);
void Sha256Add(TSha256* s, const void* data, size_t size);
void Sha256Finish(TSha256* s, uint8_t digest[32]);
