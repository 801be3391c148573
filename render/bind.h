// Binding a texture: filters, wrap, coordinate generation, MODULATE and the texture matrix.
#pragma once
#include "render/flags.h"

struct Texture;

// Sets the whole texturing state from the texture's flags, then the caller's
void bind_texture(const Texture *texture, RenderFlags flags);
