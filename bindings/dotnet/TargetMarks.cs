// A resize without a callback gives no sign of having run: the C contract
// has no result, and a call that could not allocate its working memory
// returns with target untouched. A finished call writes every element of
// target, so the binding marks the first and the last pixel of target
// beforehand and looks at them afterwards: a mark that changed shows that
// the call ran. A radiance target is marked with -1, which no result can
// hold (the store rule keeps a value of at least 0, else stores 0), so
// marks that are all still there prove that it did not. An 8-bit result
// can hold any byte: its marks are the source's corner pixels with the top
// bit flipped, far from what a corner of the result usually is; when all
// six survive the caller runs the call again with a callback, whose
// reports tell. Either way, the caller's own values go back where the
// marks were.
using System;

namespace Quorvel
{
    internal readonly struct TargetMarks<T> where T : unmanaged, IEquatable<T>
    {
        private const int Count = 6;  // the first pixel's three elements, then the last pixel's

        private readonly int lastPixel;  // where the last pixel starts; -1 for an empty target
        private readonly T[] values;      // the caller's, then what the marks left in target

        /// <summary>Marks the image of elements values at the start of target with marks (6 values).</summary>
        public TargetMarks(Span<T> target, long elements, ReadOnlySpan<T> marks)
        {
            lastPixel = elements > 0 ? (int)elements - 3 : -1;
            values = lastPixel < 0 ? Array.Empty<T>() : new T[2 * Count];
            if (lastPixel < 0) return;
            for (int i = 0; i < Count; ++i) values[i] = target[Index(i)];
            for (int i = 0; i < Count; ++i) target[Index(i)] = marks[i];
            // A one-pixel target holds the last pixel's marks only.
            for (int i = 0; i < Count; ++i) values[Count + i] = target[Index(i)];
        }

        private int Index(int i)
        {
            return i < 3 ? i : lastPixel + i - 3;
        }

        /// <summary>Whether there is nothing to mark: an empty result is complete whatever the call did.</summary>
        public bool Empty
        {
            get { return lastPixel < 0; }
        }

        /// <summary>Whether the library wrote over any mark.</summary>
        public bool Written(Span<T> target)
        {
            for (int i = 0; i < Count && !Empty; ++i)
                if (!target[Index(i)].Equals(values[Count + i])) return true;
            return Empty;
        }

        /// <summary>Puts the caller's values back.</summary>
        public void Restore(Span<T> target)
        {
            for (int i = 0; i < Count && !Empty; ++i) target[Index(i)] = values[i];
        }
    }
}
