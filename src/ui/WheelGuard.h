#pragma once
// The wheel moves only what the technician means: a spin box or a list changes its value by
// the wheel only while it has the input focus (he clicked into it or tabbed to it). Without
// the focus the wheel goes on to the scrolling area around it, so scrolling a page past a
// setting never changes that setting.

class QWidget;

// Applies the rule to every spin box and list below root.
void WheelOnlyWhenFocused(QWidget& root);
