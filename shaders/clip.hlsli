// The soft step of the clip masks: s^2 (3 - 2s) for s held to 0..1.
float smoothStep01(float s)
{
    s = saturate(s);
    return s * s * (3.0 - 2.0 * s);
}
