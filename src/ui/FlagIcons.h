#pragma once
// The 16 x 16 flags of the language selector, drawn at run time.

#include <QIcon>

QIcon BulgarianFlag(); // image 0
QIcon BritishFlag();   // image 1
