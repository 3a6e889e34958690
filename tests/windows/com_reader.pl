#!/usr/bin/perl
# The embosser at the other end of a pty pair, for the Windows print tests under wine: appends
# what arrives at TTY to FILE. While FILE.pause exists it reads nothing (an embosser that takes
# no data); while FILE.slow exists it reads 256 bytes at a time, slowly.
# usage: com_reader.pl TTY FILE
use strict;
use warnings;
my ($tty, $file) = @ARGV;
open(my $in, "<:raw", $tty) or die "$tty: $!";
open(my $out, ">>:raw", $file) or die "$file: $!";
$out->autoflush(1);
my $bits = '';
vec($bits, fileno($in), 1) = 1;
while (1) {
    if (-e "$file.pause") { select(undef, undef, undef, 0.02); next; }
    my $ready = select(my $r = $bits, undef, undef, 0.05);
    next unless $ready > 0;
    my $slow = -e "$file.slow";
    my $n = sysread($in, my $buf, $slow ? 256 : 65536);
    last unless defined $n;
    syswrite($out, $buf) if $n > 0;
    select(undef, undef, undef, 0.002) if $slow;
}
