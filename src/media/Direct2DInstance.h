#pragma once

namespace Media {

class Direct2DService;

// Gives a class the Direct2D service, taken when the holder is made.
class Direct2DInstance {
public:
    Direct2DInstance();

    Direct2DService* direct2D;
};

} // namespace Media
