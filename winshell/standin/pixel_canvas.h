#pragma once
// The drawing layer of the Linux build: a canvas is a plain buffer of
// premultiplied pixels and capsules are filled into it with 8 x 8 samples per
// edge pixel, so shapes, holes and reductions are tested on real pixels.
// There is no font engine: text is measured by a fixed rule and never drawn.

namespace sprelo {

// Every character of a text is this fraction of the font's pixel height wide,
// and a line is the pixel height tall.
inline constexpr float STANDIN_CHARACTER_WIDTH = 0.5f;

}  // namespace sprelo
