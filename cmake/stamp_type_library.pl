#!/usr/bin/perl
# widl writes the time of the build into every type library it makes, twice: as
# text ("Created by WIDL version V at <ctime>") and as a 32-bit number right after
# it. This puts the given time (seconds since 1970) in both places, in the same
# format and length, so that two builds of one commit give identical bytes.
# widl must have run with TZ=UTC, so that its text can be read back as UTC.
#   perl stamp_type_library.pl FILE.tlb EPOCH
use strict;
use warnings;
use POSIX qw(strftime setlocale LC_TIME);
use Time::Local qw(timegm);

my ($path, $epoch) = @ARGV;
die "usage: stamp_type_library.pl FILE.tlb EPOCH\n" unless defined $epoch;
die "stamp_type_library.pl: the time must be whole seconds, not '$epoch'\n" unless $epoch =~ /^[0-9]+$/;
setlocale(LC_TIME, "C");

open(my $in, '<:raw', $path) or die "stamp_type_library.pl: $path: $!\n";
my $bytes = do { local $/; <$in> };
close($in);

my %month = (Jan => 0, Feb => 1, Mar => 2, Apr => 3, May => 4, Jun => 5,
             Jul => 6, Aug => 7, Sep => 8, Oct => 9, Nov => 10, Dec => 11);
my $text = qr/Created by WIDL version [0-9.]+ at /;
$bytes =~ /$text[A-Z][a-z]{2} ([A-Z][a-z]{2}) ([ 0-9][0-9]) ([0-9]{2}):([0-9]{2}):([0-9]{2}) ([0-9]{4})/
    or die "stamp_type_library.pl: $path: no creation time to replace\n";
my $built = timegm($5, $4, $3, $2 + 0, $month{$1}, $6);

my $count = ($bytes =~ s/($text)[A-Za-z0-9: ]{24}/$1 . strftime("%a %b %e %H:%M:%S %Y", gmtime($epoch))/ge);
# VT_UI4 (0x0013) followed by the time, little-endian.
my $number = "\x13\x00" . pack('V', $built);
$count += ($bytes =~ s/\Q$number\E/"\x13\x00" . pack('V', $epoch)/ge);
die "stamp_type_library.pl: $path: expected one creation text and one creation number\n" unless $count == 2;

open(my $out, '>:raw', $path) or die "stamp_type_library.pl: $path: $!\n";
print $out $bytes or die "stamp_type_library.pl: $path: $!\n";
close($out) or die "stamp_type_library.pl: $path: $!\n";
