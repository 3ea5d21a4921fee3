#!/usr/bin/python3
"""Gives an MSI the package code and the times of its summary that the build
chose, in place of the random code and the current time that wixl writes.
Usage: msi_summary.py MSI PACKAGE-CODE SECONDS-SINCE-1970"""
import sys

import gi

gi.require_version('Libmsi', '1.0')
from gi.repository import Libmsi  # noqa: E402

path, package_code, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
# A summary's times are FILETIMEs: 100 ns steps since 1601.
filetime = (seconds + 11644473600) * 10_000_000
database = Libmsi.Database.new(path, Libmsi.DbFlags.TRANSACT, None)
summary = Libmsi.SummaryInfo.new(database, 10)
summary.set_string(Libmsi.Property.UUID, '{' + package_code.upper() + '}')
summary.set_filetime(Libmsi.Property.CREATED_TM, filetime)
summary.set_filetime(Libmsi.Property.LASTSAVED_TM, filetime)
summary.persist()
database.commit()
