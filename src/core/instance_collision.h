// The box rejection of the shape tests (CInstance::CollisionPoint and
// CollisionRectangle), for queries that walk many candidates: whether a
// candidate's box, brought up to date, lies clear of the point or of the
// rectangle's ordered extent.
//
// A query hands the same plainSprite to every candidate, starting at
// INT32_MIN: it remembers a sprite found to carry no skeleton, so that an
// instance drawn with it skips that lookup (sprites do not change while a
// query walks). Each answers false when the box meets the shape, and always
// for an instance with a skeleton, whose box its pose decides; the caller
// then runs the full test.
#pragma once

#include <cstdint>

class CInstance;

bool Instance_BoxClearOfPoint(CInstance* instance, float px, float py, int32_t* plainSprite);
bool Instance_BoxClearOfRectangle(CInstance* instance, float x1, float y1, float x2, float y2, int32_t* plainSprite);
