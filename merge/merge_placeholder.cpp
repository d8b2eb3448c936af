// Replaced by the merge implementation.
