// The registration of the ripple and wave effects and of the cylinder,
// sphere, ripple, wave and curved wave operations (warp_op_classes.cpp).
#pragma once

void registerWarpOpClasses();
