// Repeats every plain call of the C host program through the Quorvel
// package and prints "N passed, N failed"; exits with 1 on any difference.
using System;
using System.IO;
using Quorvel.Tests;

static class Program
{
    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: host-check <host results folder> <scratch folder>");
            return 2;
        }
        Directory.CreateDirectory(args[1]);
        int passed = 0, failed = 0;
        foreach (string line in HostCases.Lines(args[0]))
        {
            string difference = HostCases.Repeat(args[0], line, args[1]);
            if (difference == null) { ++passed; continue; }
            Console.Error.WriteLine("FAILED: " + difference);
            ++failed;
        }
        Console.WriteLine("{0} passed, {1} failed", passed, failed);
        return failed == 0 && passed > 0 ? 0 : 1;
    }
}
