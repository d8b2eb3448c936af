// Quorvel for .NET: the P/Invoke declarations of both libraries and a thin
// safe wrapper over arrays and spans.
//
// The libraries are found by their base names: Quorvel.ApplyResponse.dll and
// Quorvel.Rescale.dll on Windows, libQuorvel.ApplyResponse.so and
// libQuorvel.Rescale.so elsewhere (on the loader's search path, for example
// LD_LIBRARY_PATH). Compile with -unsafe.
using System;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace Quorvel
{
    /// <summary>
    /// Progress report and cancel request: return true to stop the call.
    /// The native side reads one byte, so the result is marshalled as U1.
    /// </summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    [return: MarshalAs(UnmanagedType.U1)]
    public delegate bool ProgressCallback(int step, int total);

    /// <summary>
    /// The exports as they are. Paths are narrow strings (the ANSI code page
    /// on Windows). A delegate passed here must stay reachable until the call
    /// returns (GC.KeepAlive after the call); the wrappers below do that.
    /// </summary>
    public static class NativeMethods
    {
        public const string ApplyResponseLibrary = "Quorvel.ApplyResponse";
        public const string RescaleLibrary = "Quorvel.Rescale";

        [DllImport(ApplyResponseLibrary, CallingConvention = CallingConvention.Cdecl,
                   ExactSpelling = true, CharSet = CharSet.Ansi, BestFitMapping = false,
                   ThrowOnUnmappableChar = true)]
        public static extern void Run(IntPtr weights, IntPtr[] responseCurves, int weightCount,
                                      int width, int height, IntPtr inverseExposures,
                                      [MarshalAs(UnmanagedType.LPStr)] string outputPath,
                                      int imageCount, IntPtr[] images, ProgressCallback progress);

        [DllImport(RescaleLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern void RunRescale_Byte(float cubicParameter, IntPtr source, IntPtr target,
                                                  int sourceWidth, int sourceHeight, int targetWidth,
                                                  int targetHeight, ProgressCallback progress);

        [DllImport(RescaleLibrary, CallingConvention = CallingConvention.Cdecl,
                   ExactSpelling = true, CharSet = CharSet.Ansi, BestFitMapping = false,
                   ThrowOnUnmappableChar = true)]
        public static extern void RunRescale_Single(float cubicParameter,
                                                    [MarshalAs(UnmanagedType.LPStr)] string sourcePath,
                                                    IntPtr target, int sourceWidth, int sourceHeight,
                                                    int targetWidth, int targetHeight,
                                                    ProgressCallback progress);
    }

    /// <summary>
    /// Wraps a managed progress function: remembers a cancel request and an
    /// exception thrown inside it, which cancels the call and is thrown again
    /// once the native call has returned.
    /// </summary>
    internal sealed class ProgressRelay
    {
        private readonly Func<int, int, bool> progress;
        private ExceptionDispatchInfo failure;
        public bool Cancelled;
        public readonly ProgressCallback Callback;

        public ProgressRelay(Func<int, int, bool> progress)
        {
            this.progress = progress;
            Callback = Report;
        }

        private bool Report(int step, int total)
        {
            if (progress == null) return false;
            bool stop;
            try
            {
                stop = progress(step, total);
            }
            catch (Exception error)
            {
                failure = ExceptionDispatchInfo.Capture(error);
                stop = true;
            }
            if (stop) Cancelled = true;
            return stop;
        }

        public void Finish()
        {
            GC.KeepAlive(Callback);
            if (failure != null) failure.Throw();
        }
    }

    internal static class Checks
    {
        // Native buffers are indexed with signed 32-bit integers.
        public const long ElementLimit = 1L << 31;

        public static long Elements(int width, int height, string what)
        {
            if (width < 0 || height < 0)
                throw new ArgumentOutOfRangeException(what, "sizes must not be negative");
            long count = (long)width * height * 3;
            if (count >= ElementLimit)
                throw new ArgumentException(what + " would reach 2^31 elements", what);
            return count;
        }

        public static void AtLeast(long have, long need, string name)
        {
            if (have < need)
                throw new ArgumentException(
                    string.Format("{0} holds {1} elements, {2} are needed", name, have, need), name);
        }
    }

    /// <summary>Quorvel.ApplyResponse: merge of bracketed exposures.</summary>
    public static class ApplyResponse
    {
        /// <summary>
        /// Merges the images (each width x height PackedRgb8) into the
        /// radiance file at outputPath. All of weights is scanned for the
        /// usable code range (weightCount = weights.Length); weights and each
        /// of the three response tables hold at least max(256,
        /// weights.Length) entries. progress receives (pixel index, image
        /// count): the total is the image count, not the pixel count. Returns
        /// false when progress cancelled the merge (the file is then gone).
        /// </summary>
        public static unsafe bool Merge(byte[][] images, ReadOnlySpan<float> weights,
                                        float[][] responseCurves, ReadOnlySpan<float> inverseExposures,
                                        int width, int height, string outputPath,
                                        Func<int, int, bool> progress = null)
        {
            if (images == null) throw new ArgumentNullException("images");
            if (responseCurves == null) throw new ArgumentNullException("responseCurves");
            if (outputPath == null) throw new ArgumentNullException("outputPath");
            long pixels = Checks.Elements(width, height, "images");
            for (int m = 0; m < images.Length; ++m)
            {
                if (images[m] == null) throw new ArgumentNullException("images");
                Checks.AtLeast(images[m].Length, pixels, "images[" + m + "]");
            }
            Checks.AtLeast(weights.Length, 256, "weights");
            if (responseCurves.Length != 3)
                throw new ArgumentException("three response tables are needed", "responseCurves");
            for (int c = 0; c < 3; ++c)
            {
                if (responseCurves[c] == null) throw new ArgumentNullException("responseCurves");
                Checks.AtLeast(responseCurves[c].Length, Math.Max(256, weights.Length),
                               "responseCurves[" + c + "]");
            }
            if (inverseExposures.Length != images.Length)
                throw new ArgumentException("one inverse exposure per image is needed", "inverseExposures");

            var handles = new GCHandle[images.Length + 3];
            int pinned = 0;
            try
            {
                var curvePointers = new IntPtr[3];
                for (int c = 0; c < 3; ++c)
                {
                    handles[pinned] = GCHandle.Alloc(responseCurves[c], GCHandleType.Pinned);
                    curvePointers[c] = handles[pinned++].AddrOfPinnedObject();
                }
                var imagePointers = new IntPtr[Math.Max(1, images.Length)];
                for (int m = 0; m < images.Length; ++m)
                {
                    handles[pinned] = GCHandle.Alloc(images[m], GCHandleType.Pinned);
                    imagePointers[m] = handles[pinned++].AddrOfPinnedObject();
                }
                var relay = new ProgressRelay(progress);
                fixed (float* weightData = &MemoryMarshal.GetReference(weights))
                fixed (float* inverseData = &MemoryMarshal.GetReference(inverseExposures))
                {
                    NativeMethods.Run((IntPtr)weightData, curvePointers, weights.Length, width, height,
                                      (IntPtr)inverseData, outputPath, images.Length, imagePointers,
                                      relay.Callback);
                }
                relay.Finish();
                return !relay.Cancelled;
            }
            finally
            {
                for (int i = 0; i < pinned; ++i) handles[i].Free();
            }
        }
    }

    /// <summary>Quorvel.Rescale: two-pass cubic convolution resize.</summary>
    public static class Rescale
    {
        /// <summary>
        /// Resizes a PackedRgb8 image into target (targetWidth x targetHeight
        /// x 3 bytes). Returns false when progress cancelled the resize.
        /// </summary>
        public static unsafe bool Resize(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                         Span<byte> target, int targetWidth, int targetHeight,
                                         float cubicParameter = -0.5f,
                                         Func<int, int, bool> progress = null)
        {
            Checks.AtLeast(source.Length, Checks.Elements(sourceWidth, sourceHeight, "source"), "source");
            Checks.AtLeast(target.Length, Checks.Elements(targetWidth, targetHeight, "target"), "target");
            Checks.Elements(targetWidth, sourceHeight, "the intermediate image");
            var relay = new ProgressRelay(progress);
            fixed (byte* sourceData = &MemoryMarshal.GetReference(source))
            fixed (byte* targetData = &MemoryMarshal.GetReference(target))
            {
                NativeMethods.RunRescale_Byte(cubicParameter, (IntPtr)sourceData, (IntPtr)targetData,
                                              sourceWidth, sourceHeight, targetWidth, targetHeight,
                                              relay.Callback);
            }
            relay.Finish();
            return !relay.Cancelled;
        }

        /// <summary>A new resized image, or null when progress cancelled.</summary>
        public static byte[] Resize(byte[] source, int sourceWidth, int sourceHeight,
                                    int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                    Func<int, int, bool> progress = null)
        {
            if (source == null) throw new ArgumentNullException("source");
            var target = new byte[Checks.Elements(targetWidth, targetHeight, "target")];
            return Resize(new ReadOnlySpan<byte>(source), sourceWidth, sourceHeight, new Span<byte>(target),
                          targetWidth, targetHeight, cubicParameter, progress) ? target : null;
        }

        /// <summary>
        /// Resizes the radiance file at sourcePath into target (targetWidth x
        /// targetHeight x 3 floats). A file that cannot be opened leaves
        /// target untouched and is not reported (as by the library). Returns
        /// false when progress cancelled the resize.
        /// </summary>
        public static unsafe bool ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                                 Span<float> target, int targetWidth, int targetHeight,
                                                 float cubicParameter = -0.5f,
                                                 Func<int, int, bool> progress = null)
        {
            if (sourcePath == null) throw new ArgumentNullException("sourcePath");
            Checks.Elements(sourceWidth, sourceHeight, "source");
            Checks.AtLeast(target.Length, Checks.Elements(targetWidth, targetHeight, "target"), "target");
            Checks.Elements(targetWidth, sourceHeight, "the intermediate image");
            var relay = new ProgressRelay(progress);
            fixed (float* targetData = &MemoryMarshal.GetReference(target))
            {
                NativeMethods.RunRescale_Single(cubicParameter, sourcePath, (IntPtr)targetData,
                                                sourceWidth, sourceHeight, targetWidth, targetHeight,
                                                relay.Callback);
            }
            relay.Finish();
            return !relay.Cancelled;
        }

        /// <summary>A new array of resized radiance, or null when cancelled.</summary>
        public static float[] ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                             int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                             Func<int, int, bool> progress = null)
        {
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            return ResizeRadiance(sourcePath, sourceWidth, sourceHeight, new Span<float>(target),
                                  targetWidth, targetHeight, cubicParameter, progress) ? target : null;
        }
    }
}
