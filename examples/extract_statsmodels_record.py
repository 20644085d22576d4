#!/usr/bin/python3
"""Writes a real record that Debian's python3-statsmodels ships into examples/.

elnino_sst.txt: the monthly mean sea surface temperature (degrees Celsius) of
the Nino 1+2 region of the Pacific (0-10 degrees South, 90-80 degrees West),
January 1950 to December 2010, one value a line in time order (732 lines).
Source: NOAA National Weather Service, Climate Prediction Center, ERSST.V3B
dataset, Nino 1+2 index (http://www.cpc.ncep.noaa.gov/data/indices/), in the
public domain; as shipped by statsmodels (statsmodels.datasets.elnino, BSD
licence), whose copy the values are taken from unchanged.

macrodata.csv: US macroeconomic data, quarterly, 1959Q1 to 2009Q3 (203 rows),
with a header line: year, quarter, unemp (the unemployment rate, percent),
infl (the inflation rate, percent a year), realgdp (billions of chained 2005
dollars) and tbilrate (the 3-month treasury bill rate, percent). Source: the
Federal Reserve Bank of St. Louis (FRED) and the Bureau of Labor Statistics,
in the public domain; as shipped by statsmodels (statsmodels.datasets.macrodata),
whose values are taken unchanged.

usage: /usr/bin/python3 examples/extract_statsmodels_record.py
(the system interpreter, which sees the Debian package)
"""
import os

from statsmodels.datasets import elnino, macrodata

here = os.path.dirname(os.path.abspath(__file__))
table = elnino.load_pandas().data
months = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
with open(os.path.join(here, "elnino_sst.txt"), "w") as out:
    for _, year in table.iterrows():
        for month in months:
            out.write("%.2f\n" % year[month])

columns = ["year", "quarter", "unemp", "infl", "realgdp", "tbilrate"]
macro = macrodata.load_pandas().data
with open(os.path.join(here, "macrodata.csv"), "w") as out:
    out.write(",".join(columns) + "\n")
    for _, row in macro.iterrows():
        out.write("%d,%d,%g,%g,%g,%g\n" % tuple(row[c] for c in columns))
