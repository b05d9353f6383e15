#pragma once
// Counts of live drawing objects, for tests that check a paint or a class gives back every
// DC, bitmap, pen, brush, font and icon it made. Stock objects and the bitmaps memory DCs are
// born with are not counted.

int GdiLiveObjectCount();
