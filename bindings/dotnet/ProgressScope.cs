// The managed side of one native call's progress callback, as a scope that
// every call opens the same way:
//
//   using (ProgressScope scope = ProgressScope.Begin(steps, fraction, token, plan, watch))
//   {
//       NativeMethods.RunRescale_Byte(..., scope.Callback);
//       return scope.Finish();
//   }
//
// The libraries' callback carries no context pointer, but every call is
// synchronous and calls back on the caller's thread, so the scope of the
// call in progress is found in a thread-static slot: one static callback
// serves every call, on every thread, with nothing pinned per call. A call
// that nobody listens to and that the binding need not watch gets a null
// callback, which the resize serves by a faster path.
//
// Watching: the C contract has no way to report a working buffer it could
// not allocate; such a call just returns early. But it does say which
// steps a finished call reports, so a call that had a callback and did not
// make its last report (and was not cancelled) did not finish: Finish then
// throws OutOfMemoryException.
using System;
using System.Runtime.ExceptionServices;
using System.Threading;
#if NET
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
#endif

namespace Quorvel
{
    /// <summary>
    /// The reports a native call makes when it runs to its end: the last
    /// step it reports (-1 when it reports none), and the number of steps
    /// that fractions of progress count.
    /// </summary>
    internal readonly struct ReportPlan
    {
        public readonly long LastStep;
        public readonly long Steps;

        private ReportPlan(long lastStep, long steps)
        {
            LastStep = lastStep;
            Steps = steps;
        }

        // Steps 0 .. count-1, reported at the multiples of interval.
        private static ReportPlan Every(long interval, long count)
        {
            return new ReportPlan(count > 0 ? (count - 1) / interval * interval : -1, count);
        }

        /// <summary>A resize: source rows, then result columns, every max(100, sourceWidth + sourceHeight) / 100.</summary>
        public static ReportPlan ForResize(int sourceWidth, int sourceHeight, int targetWidth)
        {
            return Every(Math.Max(100L, (long)sourceWidth + sourceHeight) / 100, (long)sourceHeight + targetWidth);
        }

        /// <summary>A merge: its pixels, every max(1, pixels / 100).</summary>
        public static ReportPlan ForMerge(int width, int height)
        {
            long pixels = (long)width * height;
            return Every(Math.Max(1L, pixels / 100), pixels);
        }
    }

    /// <summary>
    /// Passes the library's numbers to a (step, total) delegate, or turns
    /// them into a fraction of the call's steps for an IProgress; answers a
    /// cancelled token with a stop; keeps an exception thrown inside, which
    /// stops the call and is thrown again by Finish; and tells a call that
    /// returned before its last report.
    /// </summary>
    internal sealed unsafe class ProgressScope : IDisposable
    {
        [ThreadStatic] private static ProgressScope? current;

        private readonly Func<int, int, bool>? steps;
        private readonly IProgress<double>? fraction;
        private readonly CancellationToken token;
        private readonly ReportPlan plan;
        private readonly ProgressScope? enclosing;
        private ExceptionDispatchInfo? failure;
        private double lastFraction = -1.0;
        private long lastStep = -1;
        private bool tokenStopped;
        private bool cancelled;

        /// <summary>Whether the call gets a callback; without one nothing is watched.</summary>
        public readonly bool Listening;

        private ProgressScope(Func<int, int, bool>? steps, IProgress<double>? fraction, CancellationToken token,
                              ReportPlan plan, bool listening)
        {
            this.steps = steps;
            this.fraction = fraction;
            this.token = token;
            this.plan = plan;
            Listening = listening;
            enclosing = current;
            current = this;
        }

        /// <summary>
        /// Opens the scope of one call on this thread. It listens when there
        /// is progress to pass, a token that can be cancelled, or watch asks
        /// for it. A token already cancelled stops here, before the library
        /// is called.
        /// </summary>
        public static ProgressScope Begin(Func<int, int, bool>? steps, IProgress<double>? fraction,
                                          CancellationToken token, ReportPlan plan, bool watch)
        {
            token.ThrowIfCancellationRequested();
            bool listening = watch || steps != null || fraction != null || token.CanBeCanceled;
            return new ProgressScope(steps, fraction, token, plan, listening);
        }

        /// <summary>Gives the thread back to the scope of an enclosing call (a progress function may call again).</summary>
        public void Dispose()
        {
            current = enclosing;
        }

#if NET
        /// <summary>The callback to pass: null when the scope does not listen.</summary>
        public delegate* unmanaged[Stdcall]<int, int, byte> Callback
        {
            get { return Listening ? &NativeReport : null; }
        }

        // Nothing may escape into the library's frames: Report catches all.
        [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvStdcall) })]
        private static byte NativeReport(int step, int total)
        {
            return StaticReport(step, total);
        }
#else
        private static readonly ProgressCallback StaticCallback = StaticReport;

        /// <summary>The callback to pass: null when the scope does not listen.</summary>
        public ProgressCallback? Callback
        {
            get { return Listening ? StaticCallback : null; }
        }
#endif

        private static byte StaticReport(int step, int total)
        {
            ProgressScope? scope = current;
            return scope != null && scope.Report(step, total) ? (byte)1 : (byte)0;
        }

        private bool Report(int step, int total)
        {
            lastStep = step;
            bool stop = false;
            try
            {
                if (token.IsCancellationRequested)
                {
                    tokenStopped = stop = true;
                }
                else
                {
                    if (steps != null) stop = steps(step, total);
                    if (fraction != null) Publish(Math.Min(1.0, (step + 1.0) / plan.Steps));
                }
            }
            catch (Exception error)
            {
                failure = ExceptionDispatchInfo.Capture(error);
                stop = true;
            }
            if (stop) cancelled = true;
            return stop;
        }

        private void Publish(double value)
        {
            lastFraction = value;
            fraction!.Report(value);
        }

        /// <summary>
        /// After the native call: throws what the callback threw,
        /// OperationCanceledException when the token stopped the call, and
        /// OutOfMemoryException when a listened-to call returned before its
        /// last report; a completed call ends its fractions with 1. Returns
        /// false when the progress function cancelled the call.
        /// </summary>
        public bool Finish(string call)
        {
            failure?.Throw();
            if (tokenStopped) throw new OperationCanceledException(token);
            if (cancelled) return false;
            if (Listening && lastStep != plan.LastStep)
                throw Unfinished(call, lastStep < 0
                    ? string.Format("it made no report, and step {0} was due", plan.LastStep)
                    : string.Format("its reports stopped at step {0}, and step {1} was due", lastStep, plan.LastStep));
            if (fraction != null && lastFraction != 1.0) Publish(1.0);
            return true;
        }

        /// <summary>What a native call that returned without doing its work throws.</summary>
        public static OutOfMemoryException Unfinished(string call, string evidence)
        {
            return new OutOfMemoryException(string.Format(
                "{0} returned without finishing ({1}): it could not allocate its working memory, " +
                "which its C interface has no way to report", call, evidence));
        }
    }
}
