"""Runs `webmaster audit` and `webmaster density` over a page list split across a Dask cluster."""
