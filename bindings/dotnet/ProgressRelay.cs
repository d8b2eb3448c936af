// The managed side of a native call's progress callback. The libraries'
// callback carries no context pointer, but every call is synchronous and
// calls back on the caller's thread, so the relay of the call in progress is
// found in a thread-static slot: one static callback serves every call, on
// every thread, with nothing allocated or pinned per call. A call whose
// caller wants neither progress nor cancellation gets a null callback, which
// the libraries serve by faster paths.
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
    /// Passes the library's numbers to a delegate, or turns them into a
    /// fraction of the call's steps for an IProgress; answers a cancelled
    /// token with a stop; and keeps an exception thrown inside, which stops
    /// the call and is thrown again once the native call has returned.
    /// </summary>
    internal sealed unsafe class ProgressRelay
    {
        [ThreadStatic] private static ProgressRelay? current;

        private readonly Func<int, int, bool>? progress;
        private readonly IProgress<double>? fraction;
        private readonly double steps;
        private readonly CancellationToken token;
        private ExceptionDispatchInfo? failure;
        private double lastFraction = -1.0;
        private bool tokenStopped;
        private bool cancelled;

        private ProgressRelay(Func<int, int, bool>? progress, IProgress<double>? fraction, long steps,
                              CancellationToken token)
        {
            this.progress = progress;
            this.fraction = fraction;
            this.steps = steps;
            this.token = token;
        }

        /// <summary>The relay for the libraries' own delegate; null for none.</summary>
        public static ProgressRelay? For(Func<int, int, bool>? progress)
        {
            return progress == null ? null : new ProgressRelay(progress, null, 0, default);
        }

        /// <summary>
        /// The relay for fractions of steps and a token; null when there is
        /// no progress and the token can never be cancelled. A token already
        /// cancelled stops here, before the library is called.
        /// </summary>
        public static ProgressRelay? For(IProgress<double>? fraction, long steps, CancellationToken token)
        {
            token.ThrowIfCancellationRequested();
            if (fraction == null && !token.CanBeCanceled) return null;
            return new ProgressRelay(null, fraction, steps, token);
        }

        /// <summary>Makes relay the one the callback reports to on this thread; returns the one before.</summary>
        public static ProgressRelay? Enter(ProgressRelay? relay)
        {
            ProgressRelay? previous = current;
            current = relay;
            return previous;
        }

        /// <summary>Restores the relay of an enclosing call (a progress function may call again).</summary>
        public static void Leave(ProgressRelay? previous)
        {
            current = previous;
        }

#if NET
        /// <summary>The callback to pass for relay: null for none.</summary>
        public static delegate* unmanaged[Cdecl]<int, int, byte> Callback(ProgressRelay? relay)
        {
            return relay == null ? null : &NativeReport;
        }

        // Nothing may escape into the library's frames: Report catches all.
        [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
        private static byte NativeReport(int step, int total)
        {
            return StaticReport(step, total);
        }
#else
        private static readonly ProgressCallback StaticCallback = StaticReport;

        /// <summary>The callback to pass for relay: null for none.</summary>
        public static ProgressCallback? Callback(ProgressRelay? relay)
        {
            return relay == null ? null : StaticCallback;
        }
#endif

        private static byte StaticReport(int step, int total)
        {
            ProgressRelay? relay = current;
            return relay != null && relay.Report(step, total) ? (byte)1 : (byte)0;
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
            if (stop) cancelled = true;
            return stop;
        }

        private void Publish(double value)
        {
            lastFraction = value;
            fraction!.Report(value);
        }

        /// <summary>
        /// After the native call: throws what the callback threw, or
        /// OperationCanceledException when the token stopped the call; a
        /// completed call ends its fractions with 1. Returns false when the
        /// call was cancelled.
        /// </summary>
        public static bool Finish(ProgressRelay? relay)
        {
            if (relay == null) return true;
            relay.failure?.Throw();
            if (relay.tokenStopped) throw new OperationCanceledException(relay.token);
            if (relay.fraction != null && !relay.cancelled && relay.lastFraction != 1.0) relay.Publish(1.0);
            return !relay.cancelled;
        }
    }
}
