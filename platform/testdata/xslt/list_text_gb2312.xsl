<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="GB2312"/>
  <xsl:template match="/books">
    <xsl:value-of select="@class"/>
    <xsl:text>：</xsl:text>
    <xsl:value-of select="count(book)"/>
    <xsl:text>&#10;</xsl:text>
    <xsl:for-each select="book">
      <xsl:sort select="@year" data-type="number"/>
      <xsl:value-of select="position()"/>
      <xsl:text>&#9;</xsl:text>
      <xsl:value-of select="@title"/>
      <xsl:text>&#9;</xsl:text>
      <xsl:value-of select="@author"/>
      <xsl:if test="note">
        <xsl:text>&#9;</xsl:text>
        <xsl:value-of select="normalize-space(note)"/>
      </xsl:if>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
