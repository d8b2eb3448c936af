// Replaced by the resampling implementation.
