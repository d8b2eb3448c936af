// What the binding refuses before anything reaches a library: wrong lengths
// and sizes, and values that can only be a caller's mistake. Zero sizes are
// legal, as in the C contract.
using System;

namespace Quorvel
{
    internal static class Checks
    {
        // Native buffers are indexed with signed 32-bit integers.
        public const long ElementLimit = 1L << 31;

        /// <summary>
        /// The elements of a width x height PackedRgb8 or radiance image (3
        /// per pixel); what names it in a message, and each exception names
        /// the parameter at fault: the negative size, or widthName when the
        /// product is too large.
        /// </summary>
        public static long Elements(int width, int height, string widthName, string heightName, string what)
        {
            if (width < 0) throw Negative(width, widthName);
            if (height < 0) throw Negative(height, heightName);
            long count = (long)width * height * 3;
            if (count >= ElementLimit)
                throw new ArgumentException(string.Format("{0} of {1} x {2} pixels would reach 2^31 elements",
                                                          what, width, height), widthName);
            return count;
        }

        private static ArgumentOutOfRangeException Negative(int size, string name)
        {
            return new ArgumentOutOfRangeException(name, size, "sizes must not be negative");
        }

        /// <summary>have elements where need are due; name is the parameter, what names it in the message.</summary>
        public static void AtLeast(long have, long need, string name, string what)
        {
            if (have < need)
                throw new ArgumentException(
                    string.Format("{0} holds {1} elements, {2} are needed", what, have, need), name);
        }

        public static T NotNull<T>(T? value, string name) where T : class
        {
            return value ?? throw new ArgumentNullException(name);
        }

        public static bool IsFinite(float value)
        {
            return !float.IsNaN(value) && !float.IsInfinity(value);
        }

        /// <summary>Keys' kernel has no meaning for a NaN or infinite parameter.</summary>
        public static void CubicParameter(float cubicParameter)
        {
            if (!IsFinite(cubicParameter))
                throw new ArgumentOutOfRangeException(nameof(cubicParameter), cubicParameter,
                                                      "the cubic parameter must be finite");
        }

        /// <summary>
        /// Every inverse exposure positive and finite, and so the exposure it
        /// stands for (1 / value), which rules out subnormal values too.
        /// </summary>
        public static void InverseExposures(ReadOnlySpan<float> inverseExposures)
        {
            for (int m = 0; m < inverseExposures.Length; ++m)
            {
                float value = inverseExposures[m];
                if (!(value > 0) || !IsFinite(value) || !IsFinite(1.0f / value))
                    throw new ArgumentOutOfRangeException(
                        nameof(inverseExposures), value,
                        string.Format("inverseExposures[{0}] is {1}: every inverse exposure must be positive " +
                                      "and finite, and so must the exposure it stands for (1 / value)",
                                      m, value.ToString("R", System.Globalization.CultureInfo.InvariantCulture)));
            }
        }

        /// <summary>A NUL would cut the path short on its way to the library.</summary>
        public static string Path(string? path, string name)
        {
            string checkedPath = NotNull(path, name);
            if (checkedPath.IndexOf('\0') >= 0)
                throw new ArgumentException("a path must not contain a NUL character", name);
            if (checkedPath.Length == 0)
                throw new ArgumentException("a path must not be empty", name);
            return checkedPath;
        }
    }
}
