<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html"/>
  <xsl:template match="/">
    <html>
      <head><title>書目：<xsl:value-of select="books/@class"/></title></head>
      <body>
        <table border="1">
          <xsl:apply-templates select="books/book">
            <xsl:sort select="@id" data-type="number" order="descending"/>
          </xsl:apply-templates>
        </table>
        <br/>
        <p>共 <b><xsl:value-of select="count(books/book)"/></b> 種</p>
      </body>
    </html>
  </xsl:template>
  <xsl:template match="book">
    <tr class="row{position() mod 2}">
      <td><a href="javascript:OpenBook({@id})"><xsl:value-of select="@title"/></a></td>
      <td><xsl:value-of select="@author"/></td>
      <td><xsl:value-of select="note"/>&#160;</td>
    </tr>
  </xsl:template>
</xsl:stylesheet>
