// REGION (class id 4): the selection region built on a shape, with the soft
// edge, opacity spread, shadow, lens mask and text that a lens or selection
// needs. Declared here so that the operations and layers that pass regions
// can name them; the region itself arrives with the selection regions.
#pragma once

class REGION;
