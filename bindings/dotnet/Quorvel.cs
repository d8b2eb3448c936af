// Quorvel for .NET: the P/Invoke declarations of both libraries and a safe
// wrapper over arrays and spans, in three forms per operation: with the
// libraries' own progress delegate, with IProgress<double> and a
// CancellationToken, and as a Task that runs the call on the thread pool.
//
// The libraries are Quorvel.ApplyResponse.dll and Quorvel.Rescale.dll on
// Windows, libQuorvel.ApplyResponse.so and libQuorvel.Rescale.so on Linux;
// the NuGet package carries both under runtimes/<rid>/native.
using System;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;

namespace Quorvel
{
    /// <summary>
    /// Progress report and cancel request, called by the libraries between
    /// two units of work: return true to stop the call. The native side
    /// reads one byte, so the result is marshalled as U1.
    /// </summary>
    /// <param name="step">The step just completed (see each operation).</param>
    /// <param name="total">The library's total; not the number of steps.</param>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    [return: MarshalAs(UnmanagedType.U1)]
    public delegate bool ProgressCallback(int step, int total);

    /// <summary>
    /// The exports as they are. Paths are narrow strings (the ANSI code page
    /// on Windows). A delegate passed here must stay reachable until the call
    /// returns (GC.KeepAlive after the call); the wrappers do that.
    /// </summary>
    public static class NativeMethods
    {
        /// <summary>Name of the exposure merge library.</summary>
        public const string ApplyResponseLibrary = "Quorvel.ApplyResponse";
        /// <summary>Name of the resampling library.</summary>
        public const string RescaleLibrary = "Quorvel.Rescale";

#if NETSTANDARD
        // .NET Framework hands the name to LoadLibrary, which appends ".dll"
        // only to a name without an extension, and takes ".ApplyResponse" for
        // one: so the file name is given whole. Mono drops a trailing ".dll"
        // and tries lib<name>.so on Unix.
        private const string ApplyResponseImport = ApplyResponseLibrary + ".dll";
        private const string RescaleImport = RescaleLibrary + ".dll";
#else
        // Resolved explicitly by NativeLibraries.Resolve.
        private const string ApplyResponseImport = ApplyResponseLibrary;
        private const string RescaleImport = RescaleLibrary;
#endif

        /// <summary>Merges a bracketed series into a radiance file (the export Run).</summary>
        [DllImport(ApplyResponseImport, CallingConvention = CallingConvention.Cdecl,
                   ExactSpelling = true, CharSet = CharSet.Ansi, BestFitMapping = false,
                   ThrowOnUnmappableChar = true)]
        public static extern void Run(IntPtr weights, IntPtr[] responseCurves, int weightCount,
                                      int width, int height, IntPtr inverseExposures,
                                      [MarshalAs(UnmanagedType.LPStr)] string outputPath,
                                      int imageCount, IntPtr[] images, ProgressCallback progress);

        /// <summary>Resizes a PackedRgb8 image (the export RunRescale_Byte).</summary>
        [DllImport(RescaleImport, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern void RunRescale_Byte(float cubicParameter, IntPtr source, IntPtr target,
                                                  int sourceWidth, int sourceHeight, int targetWidth,
                                                  int targetHeight, ProgressCallback progress);

        /// <summary>Resizes a radiance file (the export RunRescale_Single).</summary>
        [DllImport(RescaleImport, CallingConvention = CallingConvention.Cdecl,
                   ExactSpelling = true, CharSet = CharSet.Ansi, BestFitMapping = false,
                   ThrowOnUnmappableChar = true)]
        public static extern void RunRescale_Single(float cubicParameter,
                                                    [MarshalAs(UnmanagedType.LPStr)] string sourcePath,
                                                    IntPtr target, int sourceWidth, int sourceHeight,
                                                    int targetWidth, int targetHeight,
                                                    ProgressCallback progress);
    }

    /// <summary>
    /// The managed side of one native call's progress callback. It passes
    /// the library's numbers to a delegate, or turns them into a fraction of
    /// the call's steps for an IProgress; it answers a cancelled token with
    /// a stop; and it remembers an exception thrown inside, which stops the
    /// call and is thrown again once the native call has returned.
    /// </summary>
    internal sealed class ProgressRelay
    {
        private readonly Func<int, int, bool> progress;
        private readonly IProgress<double> fraction;
        private readonly double steps;
        private readonly CancellationToken token;
        private ExceptionDispatchInfo failure;
        private double lastFraction = -1.0;
        private bool tokenStopped;
        public bool Cancelled;
        public readonly ProgressCallback Callback;

        public ProgressRelay(Func<int, int, bool> progress)
        {
            this.progress = progress;
            Callback = Report;
        }

        /// <param name="fraction">Receives (step + 1) / steps.</param>
        /// <param name="steps">How many steps the call makes.</param>
        /// <param name="token">Stops the call at its next report.</param>
        public ProgressRelay(IProgress<double> fraction, long steps, CancellationToken token)
        {
            this.fraction = fraction;
            this.steps = steps;
            this.token = token;
            token.ThrowIfCancellationRequested();
            Callback = Report;
        }

        private bool Report(int step, int total)
        {
            bool stop = false;
            try
            {
                if (token.IsCancellationRequested)
                {
                    tokenStopped = stop = true;
                }
                else
                {
                    if (progress != null) stop = progress(step, total);
                    if (fraction != null) Publish(Math.Min(1.0, (step + 1.0) / steps));
                }
            }
            catch (Exception error)
            {
                failure = ExceptionDispatchInfo.Capture(error);
                stop = true;
            }
            if (stop) Cancelled = true;
            return stop;
        }

        private void Publish(double value)
        {
            lastFraction = value;
            fraction.Report(value);
        }

        /// <summary>
        /// After the native call: throws what the callback threw, or
        /// OperationCanceledException when the token stopped the call; a
        /// completed call ends its fractions with 1.
        /// </summary>
        public void Finish()
        {
            GC.KeepAlive(Callback);
            if (failure != null) failure.Throw();
            if (tokenStopped) throw new OperationCanceledException(token);
            if (fraction != null && !Cancelled && lastFraction != 1.0) Publish(1.0);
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
        /// count): the total is the image count, not the pixel count.
        /// </summary>
        /// <param name="images">The exposures, each at least width * height * 3 bytes.</param>
        /// <param name="weights">Weighting table indexed by 8-bit code, at least 256 entries.</param>
        /// <param name="responseCurves">Three response tables (channel 0, 1, 2).</param>
        /// <param name="inverseExposures">One value per image; its reciprocal is the image's exposure.</param>
        /// <param name="width">Width of every image in pixels.</param>
        /// <param name="height">Height of every image in pixels.</param>
        /// <param name="outputPath">The radiance file to create or truncate.</param>
        /// <param name="progress">Called now and then with (pixel, image count); true cancels.</param>
        /// <returns>false when progress cancelled the merge (the file is then gone).</returns>
        public static bool Merge(byte[][] images, ReadOnlySpan<float> weights,
                                 float[][] responseCurves, ReadOnlySpan<float> inverseExposures,
                                 int width, int height, string outputPath,
                                 Func<int, int, bool> progress = null)
        {
            Check(images, weights, responseCurves, inverseExposures, width, height, outputPath);
            return Call(images, weights, responseCurves, inverseExposures, width, height, outputPath,
                        new ProgressRelay(progress));
        }

        /// <summary>
        /// Merges as <see cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, string, Func{int, int, bool})"/>,
        /// reporting the fraction of pixels done (0 to 1, ending with 1) and
        /// stopping when the token is cancelled.
        /// </summary>
        /// <param name="images">The exposures, each at least width * height * 3 bytes.</param>
        /// <param name="weights">Weighting table indexed by 8-bit code, at least 256 entries.</param>
        /// <param name="responseCurves">Three response tables (channel 0, 1, 2).</param>
        /// <param name="inverseExposures">One value per image; its reciprocal is the image's exposure.</param>
        /// <param name="width">Width of every image in pixels.</param>
        /// <param name="height">Height of every image in pixels.</param>
        /// <param name="outputPath">The radiance file to create or truncate.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the merge at its next report (about every 1 % of the pixels).</param>
        /// <exception cref="OperationCanceledException">The token stopped the merge; the file is gone.</exception>
        public static void Merge(byte[][] images, ReadOnlySpan<float> weights,
                                 float[][] responseCurves, ReadOnlySpan<float> inverseExposures,
                                 int width, int height, string outputPath,
                                 IProgress<double> progress, CancellationToken cancellationToken = default)
        {
            Check(images, weights, responseCurves, inverseExposures, width, height, outputPath);
            Call(images, weights, responseCurves, inverseExposures, width, height, outputPath,
                 new ProgressRelay(progress, (long)width * height, cancellationToken));
        }

        /// <summary>
        /// Merges as <see cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, string, IProgress{double}, CancellationToken)"/>
        /// on a thread-pool thread. The arrays must not change until the task ends.
        /// </summary>
        /// <param name="images">The exposures, each at least width * height * 3 bytes.</param>
        /// <param name="weights">Weighting table indexed by 8-bit code, at least 256 entries.</param>
        /// <param name="responseCurves">Three response tables (channel 0, 1, 2).</param>
        /// <param name="inverseExposures">One value per image; its reciprocal is the image's exposure.</param>
        /// <param name="width">Width of every image in pixels.</param>
        /// <param name="height">Height of every image in pixels.</param>
        /// <param name="outputPath">The radiance file to create or truncate.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the merge; the task is then cancelled.</param>
        /// <returns>A task that completes when the file is written.</returns>
        public static Task MergeAsync(byte[][] images, float[] weights, float[][] responseCurves,
                                      float[] inverseExposures, int width, int height, string outputPath,
                                      IProgress<double> progress = null,
                                      CancellationToken cancellationToken = default)
        {
            if (weights == null) throw new ArgumentNullException("weights");
            if (inverseExposures == null) throw new ArgumentNullException("inverseExposures");
            Check(images, weights, responseCurves, inverseExposures, width, height, outputPath);
            return Task.Run(() => Merge(images, weights, responseCurves, inverseExposures, width, height,
                                        outputPath, progress, cancellationToken), cancellationToken);
        }

        private static void Check(byte[][] images, ReadOnlySpan<float> weights, float[][] responseCurves,
                                  ReadOnlySpan<float> inverseExposures, int width, int height,
                                  string outputPath)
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
        }

        private static unsafe bool Call(byte[][] images, ReadOnlySpan<float> weights, float[][] responseCurves,
                                        ReadOnlySpan<float> inverseExposures, int width, int height,
                                        string outputPath, ProgressRelay relay)
        {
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

    /// <summary>
    /// Quorvel.Rescale: two-pass (rows, then columns) cubic convolution
    /// resize. The steps of a resize are its source rows, then its result
    /// columns: sourceHeight + targetWidth in all.
    /// </summary>
    public static class Rescale
    {
        /// <summary>
        /// Resizes a PackedRgb8 image into target (targetWidth x targetHeight
        /// x 3 bytes). progress receives the library's (step, total).
        /// </summary>
        /// <param name="source">sourceWidth x sourceHeight PackedRgb8 pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="target">Receives the result.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Called now and then with (step, total); true cancels.</param>
        /// <returns>false when progress cancelled the resize.</returns>
        public static bool Resize(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                  Span<byte> target, int targetWidth, int targetHeight,
                                  float cubicParameter = -0.5f, Func<int, int, bool> progress = null)
        {
            CheckBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight);
            return CallBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                             cubicParameter, new ProgressRelay(progress));
        }

        /// <summary>
        /// Resizes as <see cref="Resize(ReadOnlySpan{byte}, int, int, Span{byte}, int, int, float, Func{int, int, bool})"/>,
        /// reporting the fraction of steps done and stopping when the token is cancelled.
        /// </summary>
        /// <param name="source">sourceWidth x sourceHeight PackedRgb8 pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="target">Receives the result.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize at its next report.</param>
        /// <exception cref="OperationCanceledException">The token stopped the resize.</exception>
        public static void Resize(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                  Span<byte> target, int targetWidth, int targetHeight,
                                  float cubicParameter, IProgress<double> progress,
                                  CancellationToken cancellationToken = default)
        {
            CheckBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight);
            CallBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                      new ProgressRelay(progress, Steps(sourceHeight, targetWidth), cancellationToken));
        }

        /// <summary>A new resized image, or null when progress cancelled.</summary>
        /// <param name="source">sourceWidth x sourceHeight PackedRgb8 pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Called now and then with (step, total); true cancels.</param>
        /// <returns>targetWidth x targetHeight PackedRgb8 pixels, or null.</returns>
        public static byte[] Resize(byte[] source, int sourceWidth, int sourceHeight,
                                    int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                    Func<int, int, bool> progress = null)
        {
            if (source == null) throw new ArgumentNullException("source");
            var target = new byte[Checks.Elements(targetWidth, targetHeight, "target")];
            return Resize(new ReadOnlySpan<byte>(source), sourceWidth, sourceHeight, new Span<byte>(target),
                          targetWidth, targetHeight, cubicParameter, progress) ? target : null;
        }

        /// <summary>A new resized image, with fractions of progress and a token.</summary>
        /// <param name="source">sourceWidth x sourceHeight PackedRgb8 pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize at its next report.</param>
        /// <returns>targetWidth x targetHeight PackedRgb8 pixels.</returns>
        /// <exception cref="OperationCanceledException">The token stopped the resize.</exception>
        public static byte[] Resize(byte[] source, int sourceWidth, int sourceHeight,
                                    int targetWidth, int targetHeight, float cubicParameter,
                                    IProgress<double> progress, CancellationToken cancellationToken = default)
        {
            if (source == null) throw new ArgumentNullException("source");
            var target = new byte[Checks.Elements(targetWidth, targetHeight, "target")];
            Resize(new ReadOnlySpan<byte>(source), sourceWidth, sourceHeight, new Span<byte>(target),
                   targetWidth, targetHeight, cubicParameter, progress, cancellationToken);
            return target;
        }

        /// <summary>Resizes on a thread-pool thread; source must not change until the task ends.</summary>
        /// <param name="source">sourceWidth x sourceHeight PackedRgb8 pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize; the task is then cancelled.</param>
        /// <returns>targetWidth x targetHeight PackedRgb8 pixels.</returns>
        public static Task<byte[]> ResizeAsync(byte[] source, int sourceWidth, int sourceHeight,
                                               int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                               IProgress<double> progress = null,
                                               CancellationToken cancellationToken = default)
        {
            if (source == null) throw new ArgumentNullException("source");
            var target = new byte[Checks.Elements(targetWidth, targetHeight, "target")];
            CheckBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight);
            return Task.Run(() =>
            {
                Resize(new ReadOnlySpan<byte>(source), sourceWidth, sourceHeight, new Span<byte>(target),
                       targetWidth, targetHeight, cubicParameter, progress, cancellationToken);
                return target;
            }, cancellationToken);
        }

        /// <summary>
        /// Resizes the radiance file at sourcePath into target (targetWidth x
        /// targetHeight x 3 floats). A file that cannot be opened leaves
        /// target untouched and is not reported (as by the library).
        /// </summary>
        /// <param name="sourcePath">A radiance file of sourceWidth x sourceHeight pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="target">Receives the result.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Called now and then with (step, total); true cancels.</param>
        /// <returns>false when progress cancelled the resize.</returns>
        public static bool ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                          Span<float> target, int targetWidth, int targetHeight,
                                          float cubicParameter = -0.5f, Func<int, int, bool> progress = null)
        {
            CheckRadiance(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight);
            return CallRadiance(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                                cubicParameter, new ProgressRelay(progress));
        }

        /// <summary>
        /// Resizes as <see cref="ResizeRadiance(string, int, int, Span{float}, int, int, float, Func{int, int, bool})"/>,
        /// reporting the fraction of steps done and stopping when the token is cancelled.
        /// </summary>
        /// <param name="sourcePath">A radiance file of sourceWidth x sourceHeight pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="target">Receives the result.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize at its next report.</param>
        /// <exception cref="OperationCanceledException">The token stopped the resize.</exception>
        public static void ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                          Span<float> target, int targetWidth, int targetHeight,
                                          float cubicParameter, IProgress<double> progress,
                                          CancellationToken cancellationToken = default)
        {
            CheckRadiance(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight);
            CallRadiance(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                         cubicParameter, new ProgressRelay(progress, Steps(sourceHeight, targetWidth),
                                                           cancellationToken));
        }

        /// <summary>A new array of resized radiance, or null when cancelled.</summary>
        /// <param name="sourcePath">A radiance file of sourceWidth x sourceHeight pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Called now and then with (step, total); true cancels.</param>
        /// <returns>targetWidth x targetHeight x 3 floats, or null.</returns>
        public static float[] ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                             int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                             Func<int, int, bool> progress = null)
        {
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            return ResizeRadiance(sourcePath, sourceWidth, sourceHeight, new Span<float>(target),
                                  targetWidth, targetHeight, cubicParameter, progress) ? target : null;
        }

        /// <summary>A new array of resized radiance, with fractions of progress and a token.</summary>
        /// <param name="sourcePath">A radiance file of sourceWidth x sourceHeight pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize at its next report.</param>
        /// <returns>targetWidth x targetHeight x 3 floats.</returns>
        /// <exception cref="OperationCanceledException">The token stopped the resize.</exception>
        public static float[] ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                             int targetWidth, int targetHeight, float cubicParameter,
                                             IProgress<double> progress,
                                             CancellationToken cancellationToken = default)
        {
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            ResizeRadiance(sourcePath, sourceWidth, sourceHeight, new Span<float>(target), targetWidth,
                           targetHeight, cubicParameter, progress, cancellationToken);
            return target;
        }

        /// <summary>Resizes a radiance file on a thread-pool thread.</summary>
        /// <param name="sourcePath">A radiance file of sourceWidth x sourceHeight pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize; the task is then cancelled.</param>
        /// <returns>targetWidth x targetHeight x 3 floats.</returns>
        public static Task<float[]> ResizeRadianceAsync(string sourcePath, int sourceWidth, int sourceHeight,
                                                        int targetWidth, int targetHeight,
                                                        float cubicParameter = -0.5f,
                                                        IProgress<double> progress = null,
                                                        CancellationToken cancellationToken = default)
        {
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            CheckRadiance(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight);
            return Task.Run(() =>
            {
                ResizeRadiance(sourcePath, sourceWidth, sourceHeight, new Span<float>(target), targetWidth,
                               targetHeight, cubicParameter, progress, cancellationToken);
                return target;
            }, cancellationToken);
        }

        // Rows of the source, then columns of the result.
        private static long Steps(int sourceHeight, int targetWidth)
        {
            return (long)sourceHeight + targetWidth;
        }

        private static void CheckBytes(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                       Span<byte> target, int targetWidth, int targetHeight)
        {
            Checks.AtLeast(source.Length, Checks.Elements(sourceWidth, sourceHeight, "source"), "source");
            Checks.AtLeast(target.Length, Checks.Elements(targetWidth, targetHeight, "target"), "target");
            Checks.Elements(targetWidth, sourceHeight, "the intermediate image");
        }

        private static void CheckRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                          Span<float> target, int targetWidth, int targetHeight)
        {
            if (sourcePath == null) throw new ArgumentNullException("sourcePath");
            Checks.Elements(sourceWidth, sourceHeight, "source");
            Checks.AtLeast(target.Length, Checks.Elements(targetWidth, targetHeight, "target"), "target");
            Checks.Elements(targetWidth, sourceHeight, "the intermediate image");
        }

        private static unsafe bool CallBytes(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                             Span<byte> target, int targetWidth, int targetHeight,
                                             float cubicParameter, ProgressRelay relay)
        {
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

        private static unsafe bool CallRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                                Span<float> target, int targetWidth, int targetHeight,
                                                float cubicParameter, ProgressRelay relay)
        {
            fixed (float* targetData = &MemoryMarshal.GetReference(target))
            {
                NativeMethods.RunRescale_Single(cubicParameter, sourcePath, (IntPtr)targetData,
                                                sourceWidth, sourceHeight, targetWidth, targetHeight,
                                                relay.Callback);
            }
            relay.Finish();
            return !relay.Cancelled;
        }
    }
}
